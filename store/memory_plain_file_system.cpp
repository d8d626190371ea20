/*
 * Uses the base class's list of open files as the directory itself: lookup, deletion, renaming and
 * listing all work on it. OpenFile searches the list first and builds a new file only when the
 * name is missing, so callers that open the same name share one object and its position.
 */
#include "store/memory_plain_file_system.h"

#include "store/plain_memory_file.h"

namespace vl {

TMemoryPlainFileSystem::TMemoryPlainFileSystem(std::string name, uint8_t file_store_mode)
    : TAbstractPlainFileSystem(std::move(name), file_store_mode) {}

TAbstractFile* TMemoryPlainFileSystem::OpenFile(const std::string& file_name, bool create,
                                                bool exclusive, bool read_only) {
  // The downcast relies on OpenFile adding nothing but TMemoryFile objects to the list.
  if (auto* open = static_cast<TMemoryFile*>(FindOpenedFile(file_name))) {
    if (!open->IsOpen()) {
      open->Open(create);
    } else if (create) {
      open->SetSize(0);
    }
    open->SetPosition(0);
    open->SetReadOnly(read_only);
    return open;
  }
  auto file = std::make_unique<TMemoryFile>(this, file_name, read_only, exclusive);
  // Open comes before listing, so if it throws, the unique_ptr frees the file and the name stays
  // unknown.
  file->Open(create);
  return AddOpenFile(std::move(file));
}

void TMemoryPlainFileSystem::CloseFile(TAbstractFile*) {
  // The file is the data: it stays until deleted or the store goes.
}

bool TMemoryPlainFileSystem::DeleteFile(const std::string& file_name) {
  return TakeOpenFile(FindOpenedFile(file_name)) != nullptr;
}

bool TMemoryPlainFileSystem::RenameFile(const std::string& old_name,
                                        const std::string& new_name) {
  return !new_name.empty() && RenameOpenFile(old_name, new_name);
}

bool TMemoryPlainFileSystem::FileExists(const std::string& file_name) {
  return FindOpenedFile(file_name) != nullptr;
}

void TMemoryPlainFileSystem::GetFileNames(const std::string& ext, std::vector<std::string>& list) {
  list.clear();
  for (const auto& file : OpenFiles()) {
    if (MatchesExtension(file->FileName(), ext)) {
      list.emplace_back(FileNameWithoutExtension(file->FileName()));
    }
  }
}

}  // namespace vl
