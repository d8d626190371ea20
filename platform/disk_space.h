// Free room on a disk, for the commands that must know before they write
// whether what they will write fits.
//
// Thread use: any thread; the test override is set on one thread while no
// other asks.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

// Bytes that this process may still write in the file system that holds
// folder ("" is the current folder): statvfs's f_bavail * f_frsize. -1 when
// the system cannot tell.
int64_t FreeDiskSpace(const std::string& folder);

// Overrides the figure for every folder, for tests; a negative value
// restores the real one.
void SetFreeDiskSpaceForTesting(int64_t bytes);

}  // namespace vl
