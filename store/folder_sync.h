// SyncFolder: makes the names in a folder durable after a file in it was
// created, renamed or deleted (fsync of the folder itself). Best effort: the
// change has happened whatever the result says; false tells that the system
// refused the sync.
#pragma once

#include <string>

namespace vl {

// folder "" means the current folder; a trailing "/" is allowed.
bool SyncFolder(const std::string& folder);

}  // namespace vl
