/*
 * Keeps the list of files a store has open and the name rules the stores share. A derived store
 * adds a file once it is open, looks it up by name without regard to case, and takes it out again
 * to close or free it. The list holds owning pointers, so the plain pointers it hands out survive
 * its growth and end only with the file itself.
 */
#include "store/plain_file_system.h"

#include <algorithm>

#include "platform/text.h"

namespace vl {

TAbstractPlainFileSystem::TAbstractPlainFileSystem(std::string name, uint8_t file_store_mode)
    : name_(std::move(name)), file_store_mode_(file_store_mode) {}

// The derived part is already destroyed here, so files that depend on it must be freed in the
// derived destructor.
TAbstractPlainFileSystem::~TAbstractPlainFileSystem() {
  // Newest first, the reverse of opening; each file closes itself.
  while (!open_files_.empty()) open_files_.pop_back();
}

TAbstractFile* TAbstractPlainFileSystem::FindOpenedFile(std::string_view file_name) const {
  for (const auto& file : open_files_) {
    if (SameText(file->FileName(), file_name)) return file.get();
  }
  return nullptr;
}

TAbstractFile* TAbstractPlainFileSystem::AddOpenFile(std::unique_ptr<TAbstractFile> file) {
  open_files_.push_back(std::move(file));
  return open_files_.back().get();
}

std::unique_ptr<TAbstractFile> TAbstractPlainFileSystem::TakeOpenFile(TAbstractFile* file) {
  auto it = std::find_if(open_files_.begin(), open_files_.end(),
                         [file](const auto& open) { return open.get() == file; });
  if (it == open_files_.end()) return nullptr;
  std::unique_ptr<TAbstractFile> taken = std::move(*it);
  open_files_.erase(it);
  return taken;
}

bool TAbstractPlainFileSystem::RenameOpenFile(const std::string& old_name,
                                              const std::string& new_name) {
  TAbstractFile* file = FindOpenedFile(old_name);
  if (file == nullptr) return false;
  // The holder may be the file itself, so a change of case alone, a.dat to A.DAT, succeeds.
  TAbstractFile* holder = FindOpenedFile(new_name);
  if (holder != nullptr && holder != file) return false;
  file->SetFileName(new_name);
  return true;
}

// "a.b.dat" gives ".dat"; ".dat" is all extension, which leaves an empty name without it.
std::string_view FileNameExtension(std::string_view file_name) {
  size_t dot = file_name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : file_name.substr(dot);
}

bool MatchesExtension(std::string_view file_name, std::string_view ext) {
  return ext.empty() || SameText(FileNameExtension(file_name), ext);
}

std::string_view FileNameWithoutExtension(std::string_view file_name) {
  return file_name.substr(0, file_name.size() - FileNameExtension(file_name).size());
}

}  // namespace vl
