/*
 * Maps the table file names of one folder to disk files, with the list of open files kept by the
 * base class. OpenFile checks the name and that list, then builds, opens and registers a file;
 * CloseFile takes it out again and closes it. DeleteFile and RenameFile accept only names that are
 * not open, and sync the folder before they report success. They answer a refusal with false,
 * where OpenFile raises.
 */
#include "store/disk_plain_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include "platform/exception.h"
#include "store/folder_sync.h"

namespace vl {

namespace {

// An empty folder stays empty: a slash added to it would turn the current folder into the root.
std::string FolderWithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TDiskPlainFileSystem::TDiskPlainFileSystem(std::string folder, uint8_t file_store_mode,
                                           TPartFileFactory factory)
    : TAbstractPlainFileSystem(folder, file_store_mode),
      folder_(FolderWithSlash(std::move(folder))),
      factory_(std::move(factory)) {}

std::string TDiskPlainFileSystem::FullPath(std::string_view file_name) const {
  return folder_ + std::string(file_name);
}

bool TDiskPlainFileSystem::IsPlainFileName(std::string_view file_name) {
  // The explicit length 3 keeps the zero byte in the set; read as a C string, the set would end
  // after the backslash.
  return !file_name.empty() && file_name != "." && file_name != ".." &&
         file_name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void TDiskPlainFileSystem::CheckPlainFileName(const std::string& file_name, bool create) const {
  if (IsPlainFileName(file_name)) return;
  throw Exception(std::string(create ? "Cannot create file \"" : "Cannot open file \"") +
                  FullPath(file_name) + "\"");
}

std::unique_ptr<TDiskFile> TDiskPlainFileSystem::MakeFile(const std::string& file_name,
                                                          bool read_only, bool exclusive) {
  return std::make_unique<TDiskFile>(this, folder_, factory_, file_name, read_only, exclusive);
}

TAbstractFile* TDiskPlainFileSystem::OpenFile(const std::string& file_name, bool create,
                                              bool exclusive, bool read_only) {
  CheckPlainFileName(file_name, create);
  if (FindOpenedFile(file_name) != nullptr) {
    throw Exception("TDiskPlainFileSystem.OpenFile - File \"" + FullPath(file_name) +
                    "\" is already open.");
  }
  // The file stays owned here until AddOpenFile takes it, so one whose Open raises is freed and
  // never registered.
  std::unique_ptr<TDiskFile> file = MakeFile(file_name, read_only, exclusive);
  file->Open(create);
  return AddOpenFile(std::move(file));
}

void TDiskPlainFileSystem::CloseFile(TAbstractFile* file) {
  // Ownership moves here before the close, so the object is freed even when Close raises.
  std::unique_ptr<TAbstractFile> owned = TakeOpenFile(file);
  if (owned) owned->Close();
}

bool TDiskPlainFileSystem::DeleteFile(const std::string& file_name) {
  if (!IsPlainFileName(file_name) || FindOpenedFile(file_name) != nullptr) return false;
  const std::string path = FullPath(file_name);
  if (IsFolder(path) || ::unlink(path.c_str()) != 0) return false;
  SyncFolder(folder_);
  return true;
}

bool TDiskPlainFileSystem::RenameFile(const std::string& old_name, const std::string& new_name) {
  if (!IsPlainFileName(old_name) || !IsPlainFileName(new_name) ||
      FindOpenedFile(old_name) != nullptr || FindOpenedFile(new_name) != nullptr) {
    return false;
  }
  const std::string from = FullPath(old_name);
  const std::string to = FullPath(new_name);
  if (IsFolder(from)) return false;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    // Folders whose file system cannot refuse to replace: check, then rename.
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st;
    // lstat looks at a link itself, so a link whose target is missing still counts as an existing
    // name and blocks the rename.
    if (lstat(to.c_str(), &st) == 0 || ::rename(from.c_str(), to.c_str()) != 0) return false;
  }
  SyncFolder(folder_);
  return true;
}

bool TDiskPlainFileSystem::FolderFileExists(const std::string& file_name) const {
  struct stat st;
  return IsPlainFileName(file_name) && stat(FullPath(file_name).c_str(), &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

bool TDiskPlainFileSystem::FileExists(const std::string& file_name) {
  return FolderFileExists(file_name);
}

void TDiskPlainFileSystem::GetFileNames(const std::string& ext, std::vector<std::string>& list) {
  list.clear();
  // opendir needs "." for the current folder, which folder_ holds as an empty string. A folder
  // that cannot be opened gives an empty list.
  DIR* dir = opendir(folder_.empty() ? "." : folder_.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!IsPlainFileName(name) || !MatchesExtension(name, ext)) continue;
    // Some file systems report no entry type, and for a link the target decides, so these two
    // cases need a stat.
    bool folder = entry->d_type == DT_DIR ||
                  ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) &&
                   IsFolder(FullPath(name)));
    if (!folder) list.emplace_back(FileNameWithoutExtension(name));
  }
  closedir(dir);
}

}  // namespace vl
