// TDiskPlainFileSystem: the table files of a database folder, one disk file
// (TDiskFile, store/plain_disk_file.h) per table file.
//
// File names name files of the folder only: a name that is empty, "." or
// "..", or holds "/", "\" or a zero byte is refused (OpenFile raises the open
// or create error, the other operations answer false), so that no name given
// to the store reaches outside its folder.
//
// Creating, renaming and deleting a file sync the folder. A file that is open
// in this store is neither deleted nor renamed (nor renamed over), and
// renaming never replaces an existing file.
//
// Ownership and thread use as TAbstractPlainFileSystem.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/huge_file.h"
#include "store/plain_disk_file.h"
#include "store/plain_file_system.h"

namespace vl {

class TDiskPlainFileSystem : public TAbstractPlainFileSystem {
 public:
  // Name is folder as given; Folder gets a final "/" unless it is empty (the
  // current folder). factory makes the operating-system files (empty: the
  // default; tests pass fault-injecting ones).
  TDiskPlainFileSystem(std::string folder, uint8_t file_store_mode = fsmFolder,
                       TPartFileFactory factory = {});

  const std::string& Folder() const { return folder_; }
  std::string FullPath(std::string_view file_name) const;
  // True for a name that stays inside the folder (see above).
  static bool IsPlainFileName(std::string_view file_name);

  // An open name raises "TDiskPlainFileSystem.OpenFile - File " + the quoted
  // full path + " is already open.".
  TAbstractFile* OpenFile(const std::string& file_name, bool create, bool exclusive,
                          bool read_only) override;
  // Closes (flushing) and frees the file; raises when the flush failed.
  void CloseFile(TAbstractFile* file) override;
  bool DeleteFile(const std::string& file_name) override;
  bool RenameFile(const std::string& old_name, const std::string& new_name) override;
  bool FileExists(const std::string& file_name) override;
  // Every entry of the folder that is not a folder itself.
  void GetFileNames(const std::string& ext, std::vector<std::string>& list) override;

 protected:
  // A new, unopened file of this folder.
  std::unique_ptr<TDiskFile> MakeFile(const std::string& file_name, bool read_only,
                                      bool exclusive);
  bool FolderFileExists(const std::string& file_name) const;
  // Raises the create or open error for a name that is not a plain file name.
  void CheckPlainFileName(const std::string& file_name, bool create) const;

 private:
  std::string folder_;
  TPartFileFactory factory_;
};

}  // namespace vl
