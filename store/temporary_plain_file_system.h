// TTemporaryPlainFileSystem: table files that live only while this store
// does. Each is a TDiskFile with Temporary set: a file of the folder's
// volume with no name in it, so the system frees its space when the store
// closes it (the store is freed) or the process ends, and a crash leaves
// nothing behind. The store keeps the names for its own lookups.
//
// The folder's own files are never changed through this store: creating a
// name makes a new empty temporary file beside a folder file of that name,
// and opening a name that is not open yet starts a temporary copy of the
// folder's file. Delete and rename act on the open temporary files only.
//
// Files stay open from OpenFile until they are deleted or the store is
// freed: CloseFile leaves them open, and OpenFile of an open name returns
// that file (emptied when create), positioned at 0.
//
// Ownership and thread use as TAbstractPlainFileSystem.
#pragma once

#include <string>
#include <vector>

#include "store/disk_plain_file_system.h"

namespace vl {

class TTemporaryPlainFileSystem : public TDiskPlainFileSystem {
 public:
  TTemporaryPlainFileSystem(std::string folder, uint8_t file_store_mode = fsmTemporary,
                            TPartFileFactory factory = {});

  TAbstractFile* OpenFile(const std::string& file_name, bool create, bool exclusive,
                          bool read_only) override;
  void CloseFile(TAbstractFile* file) override;
  // Frees the open temporary file of that name; false when there is none.
  bool DeleteFile(const std::string& file_name) override;
  // Renames an open temporary file, keeping its content; false when there is
  // none or new_name is invalid or belongs to another open file.
  bool RenameFile(const std::string& old_name, const std::string& new_name) override;
  // An open temporary file, or a folder file that OpenFile would copy.
  bool FileExists(const std::string& file_name) override;
  // The folder's files and the open temporary files, each name once.
  void GetFileNames(const std::string& ext, std::vector<std::string>& list) override;
};

}  // namespace vl
