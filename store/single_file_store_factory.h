// TSingleFileStoreFactory: how the plain-file-system registry
// (store/pfs_manager.h) makes the plain file system of a single-file store
// (file store mode 2), so that the registry needs nothing of the store's own
// classes. MakeDefaultSingleFileStoreFactory gives the one the registry uses
// unless it is handed another (tests hand fakes).
//
// Ownership: the registry owns its factory; a made store belongs to the
// caller (the registry).
// Thread use: called under the registry's lock only.
#pragma once

#include <memory>
#include <string>

#include "base/database_file_mode.h"
#include "store/plain_file_system.h"

namespace vl {

class TSingleFileStoreFactory {
 public:
  virtual ~TSingleFileStoreFactory() = default;

  // The plain file system of the store file file_name, with FileStoreMode 2.
  // create_new false opens the existing store with password (read_only: for
  // reading only, others may read too; otherwise for reading and writing,
  // held exclusively); file_mode then does not matter, an opened store keeps
  // its own layout. create_new true makes a new store with the layout of
  // file_mode, on disk unless in_memory. in_memory keeps the whole store in
  // memory (an existing file of that name is loaded, never written back).
  // Raises on any failure: a missing, damaged or locked file, a wrong
  // password, an invalid layout.
  virtual std::unique_ptr<TAbstractPlainFileSystem> MakeStore(const std::string& file_name,
                                                              const std::string& password,
                                                              TDatabaseFileMode file_mode,
                                                              bool read_only, bool in_memory,
                                                              bool create_new) = 0;
};

std::unique_ptr<TSingleFileStoreFactory> MakeDefaultSingleFileStoreFactory();

}  // namespace vl
