/*
 * Serves table files from the base class's list of open files, which here acts as the store's
 * directory. OpenFile adds an entry, DeleteFile takes it out and RenameFile changes its name,
 * while the existence check and the listing combine that list with the folder's own names.
 */
#include "store/temporary_plain_file_system.h"

#include <algorithm>

#include "platform/text.h"

namespace vl {

TTemporaryPlainFileSystem::TTemporaryPlainFileSystem(std::string folder, uint8_t file_store_mode,
                                                     TPartFileFactory factory)
    : TDiskPlainFileSystem(std::move(folder), file_store_mode, std::move(factory)) {}

TAbstractFile* TTemporaryPlainFileSystem::OpenFile(const std::string& file_name, bool create,
                                                   bool exclusive, bool read_only) {
  CheckPlainFileName(file_name, create);
  // An open name keeps the modes it was first opened with: exclusive and read_only have no effect
  // here.
  if (TAbstractFile* open = FindOpenedFile(file_name)) {
    if (create) open->SetSize(0);
    open->SetPosition(0);
    return open;
  }
  std::unique_ptr<TDiskFile> file = MakeFile(file_name, read_only, exclusive);
  file->SetTemporary(true);
  file->Open(create);
  // Listed only after Open, so an exception from Open frees the file and leaves no entry.
  return AddOpenFile(std::move(file));
}

void TTemporaryPlainFileSystem::CloseFile(TAbstractFile*) {
  // The file is the data: it stays open until deleted or the store goes.
}

bool TTemporaryPlainFileSystem::DeleteFile(const std::string& file_name) {
  return TakeOpenFile(FindOpenedFile(file_name)) != nullptr;
}

bool TTemporaryPlainFileSystem::RenameFile(const std::string& old_name,
                                           const std::string& new_name) {
  // The name check runs first, so an invalid new_name leaves the list untouched.
  return IsPlainFileName(new_name) && RenameOpenFile(old_name, new_name);
}

bool TTemporaryPlainFileSystem::FileExists(const std::string& file_name) {
  return FindOpenedFile(file_name) != nullptr || FolderFileExists(file_name);
}

void TTemporaryPlainFileSystem::GetFileNames(const std::string& ext,
                                             std::vector<std::string>& list) {
  TDiskPlainFileSystem::GetFileNames(ext, list);
  for (const auto& file : OpenFiles()) {
    if (!MatchesExtension(file->FileName(), ext)) continue;
    std::string name(FileNameWithoutExtension(file->FileName()));
    // With a.dat in the folder and a.dat and b.dat open, a is already listed and only b is added.
    bool listed = std::any_of(list.begin(), list.end(),
                              [&](const std::string& have) { return SameText(have, name); });
    if (!listed) list.push_back(std::move(name));
  }
}

}  // namespace vl
