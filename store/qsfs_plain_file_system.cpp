/*
 * Presents the root of one single-file store as a flat set of table files. The constructor opens
 * or creates the store, and each opened file then works through a handle of it while the base
 * class's list owns the file object. Names are checked before they reach the store, so no path
 * into a folder gets through. Deleting and renaming also consult the list of open files and answer
 * false for a name found there.
 */
#include "store/qsfs_plain_file_system.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/text.h"
#include "store/dir_manager.h"
#include "store/disk_plain_file_system.h"
#include "store/qsfs_file.h"

namespace vl {

namespace {

// Store open modes: create, read-only shared, read-write denying others
// write access.
constexpr uint16_t kOpenReadOnly = 0x40;
constexpr uint16_t kOpenReadWrite = 0x22;

struct TStoreLayout {
  int32_t page_size;
  int32_t extent_page_count;
};

// The layout of a new store; 0 and 0 (which the page file refuses) for a
// value that names none.
TStoreLayout LayoutOf(TDatabaseFileMode file_mode) {
  switch (file_mode) {
    case dfmCompact:
      return {TPageFileManager::kMinPageSize, 2};
    case dfmNormal:
      return {4096, 8};
    case dfmLarge:
      return {8192, 16};
  }
  return {0, 0};
}

uint16_t StoreOpenMode(bool read_only, bool create_new) {
  if (create_new) return TQSingleFileSystem::kCreateMode;
  return read_only ? kOpenReadOnly : kOpenReadWrite;
}

bool IsRootFileName(std::string_view file_name) {
  return TDiskPlainFileSystem::IsPlainFileName(file_name);
}

}  // namespace

TQSFSPlainFileSystem::TQSFSPlainFileSystem(const std::string& file_name,
                                           std::string_view password, uint8_t file_store_mode,
                                           TDatabaseFileMode file_mode, bool read_only,
                                           bool in_memory, bool create_new,
                                           TPartFileFactory factory)
    : TAbstractPlainFileSystem(file_name, file_store_mode) {
  // The layout is remembered for directory growth only after the store was made; a constructor
  // that raises leaves the earlier value in place.
  const TStoreLayout layout = LayoutOf(file_mode);
  store_ = std::make_unique<TQSingleFileSystem>(file_name, StoreOpenMode(read_only, create_new),
                                                in_memory, password, std::string_view(),
                                                std::string_view(), layout.page_size,
                                                layout.extent_page_count, -1, std::move(factory));
  // The directory's growth follows the extents of the store opened last.
  SetLastExtentPageCount(layout.extent_page_count);
}

// Members are destroyed before the base destructor runs, so files left to the base would close
// through a store that is gone. Each pointer taken is dropped at once, which closes the file, and
// the file's destructor swallows a failed flush; call CloseFile first to learn of one.
TQSFSPlainFileSystem::~TQSFSPlainFileSystem() {
  // The files hold handles of the store: they go first, newest first.
  while (!OpenFiles().empty()) TakeOpenFile(OpenFiles().back().get());
}

TAbstractFile* TQSFSPlainFileSystem::OpenFile(const std::string& file_name, bool create,
                                              bool exclusive, bool read_only) {
  if (!IsRootFileName(file_name)) {
    throw Exception(std::string(create ? "Cannot create file \"" : "Cannot open file \"") +
                    file_name + "\"");
  }
  if (FindOpenedFile(file_name) != nullptr) {
    throw Exception("TQSFSPlainFileSystem.OpenFile - File \"" + file_name +
                    "\" is already open.");
  }
  // The file joins the list only after Open succeeds; when Open raises, the local pointer frees it
  // and the name stays free to open.
  auto file = std::make_unique<TQSFSFile>(*store_, this, file_name, read_only, exclusive);
  file->Open(create);
  return AddOpenFile(std::move(file));
}

void TQSFSPlainFileSystem::CloseFile(TAbstractFile* file) {
  // Taking the file out first means it is freed and its name released even when Close raises.
  std::unique_ptr<TAbstractFile> owned = TakeOpenFile(file);
  if (owned) owned->Close();
}

bool TQSFSPlainFileSystem::IsFile(const std::string& file_name) const {
  return IsRootFileName(file_name) && store_->FileExists(file_name) &&
         !store_->DirectoryExists(file_name);
}

bool TQSFSPlainFileSystem::DeleteFile(const std::string& file_name) {
  if (!IsFile(file_name) || FindOpenedFile(file_name) != nullptr) return false;
  return store_->DeleteFile(file_name);
}

bool TQSFSPlainFileSystem::RenameFile(const std::string& old_name, const std::string& new_name) {
  // The new name needs only to be a plain one, since it need not exist yet, but it must not belong
  // to an open file either.
  if (!IsFile(old_name) || !IsRootFileName(new_name) || FindOpenedFile(old_name) != nullptr ||
      FindOpenedFile(new_name) != nullptr) {
    return false;
  }
  return store_->RenameFile(old_name, new_name);
}

bool TQSFSPlainFileSystem::FileExists(const std::string& file_name) { return IsFile(file_name); }

void TQSFSPlainFileSystem::GetFileNames(const std::string& ext, std::vector<std::string>& list) {
  list.clear();
  // Every item of the root, filtered here: the extension is compared as
  // every store compares it, not by the store's wildcard rules.
  TSearchRec rec;
  // A FindFirst that raises has no search to close, so it stays outside the try; after it, both
  // ways out call FindClose.
  int32_t found = store_->FindFirst("/*", 0x3F, rec);
  try {
    for (; found == 0; found = store_->FindNext(rec)) {
      if ((rec.Attr & kFileAttributeDirectory) != 0 || !MatchesExtension(rec.Name, ext)) continue;
      const std::string_view name = FileNameWithoutExtension(rec.Name);
      // Names that differ only in extension meet here: with an empty ext, a.dat and a.idx both
      // become "a", which is listed once. The comparison ignores case, and the first spelling
      // found is kept.
      const bool listed = std::any_of(list.begin(), list.end(),
                                      [&](const std::string& seen) { return SameText(seen, name); });
      // name is a view into rec.Name, which the next FindNext refills, so the list needs its own
      // copy.
      if (!listed) list.emplace_back(name);
    }
  } catch (...) {
    store_->FindClose(rec);
    throw;
  }
  store_->FindClose(rec);
}

}  // namespace vl
