// The table engine's process-wide objects: the one plain-file-system
// registry (TPFSManager) through which every database reaches its files,
// and the shut-down that frees, in this order, every data manager (flushing
// its table), every database manager, then the registry with its stores.
//
// Ownership: the registry lives from its first use until
// ShutDownTableEngine (or the end of the process).
// Thread use: the first use and the shut-down run before and after any
// other engine work; the registry has its own lock.
#pragma once

#include "store/pfs_manager.h"

namespace vl {

TPFSManager& PFSManager();
void ShutDownTableEngine();

}  // namespace vl
