// TMemoryPlainFileSystem: table files held in memory (TMemoryFile,
// store/plain_memory_file.h), found by name ignoring case. A file is its own
// data: it stays open from its creation until it is deleted or the store is
// freed, CloseFile leaves it as it is, and OpenFile of an open name returns
// that file (emptied when create), positioned at 0, with ReadOnly set to the
// argument.
//
// Ownership and thread use as TAbstractPlainFileSystem.
#pragma once

#include <string>
#include <vector>

#include "store/plain_file_system.h"

namespace vl {

class TMemoryPlainFileSystem : public TAbstractPlainFileSystem {
 public:
  explicit TMemoryPlainFileSystem(std::string name, uint8_t file_store_mode = fsmMemory);

  // A name that is not open needs create (else the memory file's open error).
  TAbstractFile* OpenFile(const std::string& file_name, bool create, bool exclusive,
                          bool read_only) override;
  void CloseFile(TAbstractFile* file) override;
  // Removes and frees the file; false when there is none.
  bool DeleteFile(const std::string& file_name) override;
  // Renames the file, keeping its content; false when there is none or
  // new_name is empty or belongs to another file.
  bool RenameFile(const std::string& old_name, const std::string& new_name) override;
  bool FileExists(const std::string& file_name) override;
  void GetFileNames(const std::string& ext, std::vector<std::string>& list) override;
};

}  // namespace vl
