// The table engine's process-wide objects: the one plain-file-system
// registry (TPFSManager) through which every database reaches its files,
// and the shut-down that ends the default session (freeing its temporary
// databases), then frees every data manager (flushing its table), every
// database manager, and the registry with its stores. The shut-down runs at
// process exit once the engine was used; calling it earlier is allowed and
// later use starts afresh.
//
// Ownership: the registry lives from its first use until
// ShutDownTableEngine.
// Thread use: the first use and the shut-down run before and after any
// other engine work; the registry has its own lock.
#pragma once

#include "store/pfs_manager.h"

namespace vl {

TPFSManager& PFSManager();
void ShutDownTableEngine();
// Makes ShutDownTableEngine run at process exit (once).
void InstallTableEngineShutDown();

}  // namespace vl
