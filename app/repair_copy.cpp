#include "app/repair_copy.h"

#include <errno.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/private_file.h"
#include "store/folder_sync.h"
#include "store/single_file_system.h"

namespace vl {

namespace {

namespace fs = std::filesystem;

std::error_code LastError() { return {errno, std::generic_category()}; }

std::string FolderOf(const std::string& file_name) {
  return fs::path(file_name).parent_path().string();
}

}  // namespace

std::string RepairCopyName(const std::string& file_name) {
  const fs::path path(file_name);
  const std::string stem = path.stem().string();
  const std::string ext = path.extension().string();
  std::error_code error;
  for (int n = 1;; ++n) {
    const std::string suffix = n == 1 ? " (before repair)" : " (before repair " + std::to_string(n) + ")";
    const fs::path candidate = path.parent_path() / (stem + suffix + ext);
    if (!fs::exists(candidate, error) && !error) return candidate.string();
    if (n >= 10000) return {};  // a folder full of copies: give up rather than loop
  }
}

int64_t RepairRoomNeeded(int64_t file_size) {
  // The copy, and one new store at a time beside the file: the store's
  // rebuild and its last compaction each write one no larger than the
  // file, and the tables rebuilt in between grow the repaired file by no
  // more than its pages in use, whose old pages the compaction gives back
  // to the disk before it copies (TQSingleFileSystem::DiscardFreePages).
  return 2 * file_size;
}

std::error_code KeepRepairCopy(const std::string& file_name, const std::string& copy,
                               const std::function<bool(double percent)>& progress) {
  const std::string temporary = file_name + kRepairCopyTemporarySuffix;
  RemoveUnfinishedRepairCopy(file_name);
  // The file's bytes without its journal are not a state of the store
  // while a cut commit's journal is valid: the copy, and what a cancelled
  // repair puts back, would hold half a commit.
  RollBackClosedStore(file_name);
  // Written and synced whole, or removed: CopyToPrivateFile leaves nothing
  // on failure.
  const auto copied = [&](int64_t done, int64_t size) {
    if (!progress) return true;
    return progress(size > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(size) : 0);
  };
  if (std::error_code error = CopyToPrivateFile(file_name, temporary, copied)) return error;
  if (!RenameNoReplace(temporary, copy)) {
    const std::error_code error = LastError();
    RemoveEntry(temporary);
    return error;
  }
  SyncFolder(FolderOf(file_name));
  return {};
}

void RemoveUnfinishedRepairCopy(const std::string& file_name) {
  const std::string temporary = file_name + kRepairCopyTemporarySuffix;
  struct stat st;
  if (::lstat(temporary.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (RemoveEntry(temporary)) SyncFolder(FolderOf(file_name));
}

std::error_code RestoreRepairCopy(const std::string& copy, const std::string& file_name) {
  // The copy is its owner's only; the file goes back to the mode its owner
  // gave it. A file that is gone keeps the copy's.
  CopyFileMode(file_name, copy);
  if (!RenameReplacing(copy, file_name)) return LastError();
  SyncFolder(FolderOf(file_name));
  return {};
}

}  // namespace vl
