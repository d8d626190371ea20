// TQSingleFileSystem: repair, compaction and password change. The store is
// never changed where it stands: every live folder and file is copied into
// a new store beside it (its file name + "_new"), which then takes the
// store's name.
//
// The copy reads the source at page level and needs neither its free-space
// maps nor its page-map cache: a file's map chain is followed for the pages
// its size needs, and each data page is copied with its whole data area and
// its own encryption type, so that a file readable before reads back
// byte-identical. Pages enciphered under the master key are deciphered and
// enciphered again only when the password changes (files with a password of
// their own keep their bytes).
//
// Swap: a one-part store is replaced by renaming the finished, synced and
// re-read copy over it, which the file system does atomically: a cut
// leaves either store whole under the name, and at worst a stale "_new".
// A multi-part store (made only on file systems with a small file limit)
// moves aside to a backup name first, part by part, and the copy then takes
// its name; a note beside the store (its name + "-swap") names the backup
// while this runs, so that the next writable open finishes a swap that a
// crash cut (the copy is complete by then) or, when no part had moved yet,
// drops the copy. The backup is deleted only after the new store opened.
// A copy found beside an existing whole store at a writable open, without a
// note, is the rest of a repair cut before its swap, and is deleted.
// The copy is created readable by its owner only and takes the store's own
// permission bits before the swap.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "crypto/secure_wipe.h"
#include "platform/private_file.h"
#include "store/corruption.h"
#include "store/disk_file.h"
#include "store/file_pages.h"
#include "store/folder_sync.h"
#include "store/single_file_system.h"
#include "store/store_status.h"

namespace vl {

namespace {

constexpr const char* kNewSuffix = "_new";
// Beside a store during a multi-part swap: names the backup (SwapParts).
constexpr const char* kSwapNoteSuffix = "-swap";

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The copy takes the store's place: every part of it gets the mode that the
// store's owner gave the store (a copy is made 0600; the owner may have
// widened the file to a group on purpose). A part that cannot be reached
// stays 0600.
void KeepStoreMode(const std::string& store_name, const std::string& copy_name,
                   const TPartFileFactory& factory) {
  TQSFSHugeFile copy(copy_name, true, false, false, -1, factory);
  if (!copy.Open(false, false)) return;
  for (int i = 0; i < copy.PartCount(); ++i) CopyFileMode(store_name, copy.Part(i).FileName());
}

// Byte ranges of a file that the repair could not read, merged.
class TLostRanges {
 public:
  // Bytes [from, to).
  void Add(int64_t from, int64_t to) {
    if (from >= to) return;
    if (!ranges_.empty() && ranges_.back().second == from) {
      ranges_.back().second = to;
    } else {
      ranges_.emplace_back(from, to);
    }
  }
  bool Empty() const { return ranges_.empty(); }
  // "a..b, c..d" with inclusive ends.
  std::string Text() const {
    std::string out;
    for (const auto& [from, to] : ranges_) {
      if (!out.empty()) out += ", ";
      out += std::to_string(from) + ".." + std::to_string(to - 1);
    }
    return out;
  }

 private:
  std::vector<std::pair<int64_t, int64_t>> ranges_;
};

}  // namespace

bool TQSingleFileSystem::Repair(std::string& log, bool check_data) {
  if (read_only_ && !repair_only_) return false;
  return RepairFile(log, check_data, false, {}, {}, {});
}

bool TQSingleFileSystem::ChangePassword(std::string_view new_password, std::string_view question,
                                        std::string_view answer) {
  if (read_only_ || repair_only_) return false;
  // Without a password on either side there is nothing to change. The same
  // password re-keys the store like any other change (a new master key).
  if (new_password.empty() && !pf_->Encrypted()) return true;
  std::string discarded;
  return RepairFile(discarded, false, true, new_password, question, answer);
}

bool TQSingleFileSystem::RepairFile(std::string& log, bool check_data, bool change_password,
                                    std::string_view new_password, std::string_view new_question,
                                    std::string_view new_answer) {
  CheckUsable();
  log.clear();
  cancel_ = false;
  if (in_memory_) return false;
  // The copy reads pages from the page file: what waits there goes first.
  WriteDirtyPages();  // a failure leaves the store needing a reopen
  // The copy needs room for the pages in use only.
  const int64_t in_use = pf_->File().GetSize() - ForEachFreeRun([](int32_t, int32_t) {});
  const int64_t free_space = pf_->GetFreeSpace();
  if (free_space > 0 && free_space < in_use) {
    log = "Not enough space.";
    try {
      ReportDiskFull();
    } catch (...) {
    }
    return false;
  }
  last_error_ = kStatusOk;
  const std::string copy_name = file_name_ + kNewSuffix;
  std::unique_ptr<TQSingleFileSystem> copy;
  auto drop_copy = [&] {
    copy.reset();
    TQSFSHugeFile leftover(copy_name, false, true, false, -1, factory_);
    leftover.DeleteAllPartFiles();
  };
  try {
    copy = std::make_unique<TQSingleFileSystem>(
        copy_name, kCreateMode, false, change_password ? new_password : std::string_view(),
        change_password ? new_question : std::string_view(),
        change_password ? new_answer : std::string_view(), pf_->PageSize(),
        pf_->Header().ExtentPageCount, -1, factory_);
    // The copy is of no use before it is complete and synced, and a cut
    // copy is deleted at the next open: it needs no journal, and one sync.
    copy->pf_->DisableJournal();
    copy->BeginCommitGroup();
    if (!change_password) copy->pf_->ShareMasterKey(*pf_);
    // What a tolerant open had to leave out is gone from the copy too.
    for (int32_t page_no : dir_->SkippedPages()) {
      log += "Directory page " + std::to_string(page_no) + " could not be read. \r\n";
    }
    for (int32_t page_no : dir_->SalvagedPages()) {
      log += "Directory page " + std::to_string(page_no) +
             " was damaged; the items on it that could be recognised are kept. \r\n";
    }
    for (int32_t number : dir_->DroppedItems()) {
      const TDIRItem& gone = dir_->ReadItem(number);
      log += (gone.IsDirectory != 0 ? "Directory " : "File ") + Quoted(gone.FileName) + " deleted. \r\n";
    }
    const bool rekey = change_password;
    const int32_t total = dir_->ItemCount();
    const int64_t d = pf_->PageDataSize();
    TPageBuffer page;
    pf_->InitPageBuffer(page);
    std::vector<int32_t> source_pages;
    for (int32_t i = 0; i < total; ++i) {
      ReportProgress(100.0 * i / std::max(total, 1));
      if (cancel_) {
        drop_copy();
        log += "RepairFile cancelled. Original file restored.\r\n";
        return false;
      }
      const TDIRItem& item = dir_->ReadItem(i);
      if (item.Deleted != 0) continue;
      const std::string path = dir_->GetFullPath(i);
      // The copy fails only for want of space or a failed write: never a
      // reason to leave an item out, so it ends the operation.
      auto force = [&](const std::string& folder) {
        if (!copy->ForceDirectories(folder) && !copy->DirectoryExists(folder)) {
          copy->ReportDiskFull();
          throw Exception("Not enough space");
        }
      };
      if (item.IsDirectory != 0) {
        force(path);
        continue;
      }
      if (item.ParentID >= 0) force(dir_->GetFullPath(item.ParentID));
      const TFilePages chain = ReadFilePages(*pf_, item);
      if (!chain.complete && !check_data) {
        throw Exception("TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
      }
      // The repair keeps what it can read: pages that a broken chain no
      // longer names, or that do not read, are zero in the copy.
      const int64_t kept_size = chain.data_pages.empty() ? 0 : item.Size;
      source_pages = chain.data_pages;
      TLostRanges lost;
      if (kept_size < item.Size) lost.Add(0, item.Size);
      const int32_t index = copy->CreateFile(path);
      if (index < 0) {
        copy->ReportDiskFull();
        throw Exception("Not enough space");
      }
      TDIRItem made = copy->dir_->ReadItem(index);
      int32_t first = -1;
      if (kept_size > 0 && !copy->ufpm_->SetFileSize(first, 0, false, kept_size)) {
        copy->ReportDiskFull();
        throw Exception("Not enough space");
      }
      const TIntegerArray* target =
          first == -1 ? nullptr : copy->ufpm_->GetMaps(first, kept_size).data_pages;
      for (size_t k = 0; k < source_pages.size(); ++k) {
        std::fill(page.Data.begin(), page.Data.end(), 0);
        const bool read = source_pages[k] != -1 &&
                          pf_->ReadPage(page, source_pages[k], -1, {}, true, kPageTypeFileData);
        bool zero = false;
        if (!read) {
          if (check_data) {
            zero = true;
          } else if (source_pages[k] == -1 || pf_->LastError() == kStatusWrongPageType ||
                     pf_->LastError() == kStatusHeaderRead || pf_->LastError() == kStatusBadPageNo) {
            // Compaction keeps the bytes as they were read.
            page.Header = TPageHeader();
          }
          // Compaction keeps the bytes as they were read.
          if (pf_->LastError() == kStatusWrongPageType || pf_->LastError() == kStatusHeaderRead ||
              pf_->LastError() == kStatusBadPageNo) {
            page.Header = TPageHeader();
          }
        }
        uint8_t type = page.Header.EncryptionType;
        bool raw = true;
        if (!zero && rekey && item.Encrypted == 0) {
          if (type == kEncryptionRijndael && !pf_->DecodeBuffer(page.Data.data(), static_cast<int32_t>(d), {}, type)) {
            if (check_data) zero = true;
          }
          type = copy->pf_->Encrypted() ? kEncryptionRijndael : kEncryptionNone;
          raw = false;
        }
        if (zero) {
          // Stored plain, whatever the file's key: zeros read as zeros.
          std::fill(page.Data.begin(), page.Data.end(), 0);
          type = kEncryptionNone;
          raw = true;
          lost.Add(static_cast<int64_t>(k) * d, std::min<int64_t>((static_cast<int64_t>(k) + 1) * d, item.Size));
        }
        page.Header.PageType = kPageTypeFileData;
        page.Header.EncryptionType = type;
        page.Header.ChecksumType = 0;
        page.Header.NextPageNo = -1;
        if (!copy->pf_->WritePage(page, (*target)[static_cast<int32_t>(k)], -1, {}, raw)) {
          copy->ReportDiskFull();
          throw Exception("Not enough space");
        }
      }
      if (!lost.Empty()) {
        last_error_ = chain.complete ? kStatusRepairData : kStatusRepairMap;
        log += "File " + Quoted(path) + ": bytes " + lost.Text() +
               " could not be read and are zero. \r\n";
      }
      made.FirstMapPageNo = first;
      made.Size = kept_size;
      made.PasswordRecord = item.PasswordRecord;
      made.Encrypted = item.Encrypted;
      made.Attributes = item.Attributes;
      made.CreationTime = item.CreationTime;
      made.LastWriteTime = item.LastWriteTime;
      made.LastAccessTime = item.LastAccessTime;
      copy->dir_->WriteItem(index, made);
    }
    last_error_ = kStatusOk;
    if (!copy->pf_->Flush()) throw Exception("TQSingleFileSystem.RepairFile - cannot flush the copy");
    copy.reset();
    // The copy must open as a store before it may replace the original.
    TQSingleFileSystem check(copy_name, 0x40, false, change_password ? new_password : password_, {},
                             {}, pf_->PageSize(), 1, -1);
    KeepStoreMode(file_name_, copy_name, factory_);
  } catch (const Exception& e) {
    log += "Critical error occured. Original file restored.\r\n" + e.Message();
    drop_copy();
    return false;
  }
  if (change_password) {
    SecureWipe(password_);
    password_.assign(new_password);
  }
  if (!SwapIn(copy_name, log)) {
    last_error_ = kStatusRepairRename;
    return false;
  }
  ReportProgress(100);
  return true;
}

bool TQSingleFileSystem::SwapIn(const std::string& copy_name, std::string& log) {
  const bool multi_part = pf_->File().PartCount() > 1;
  CloseManagers();
  const std::string folder = ExtractFilePath(file_name_);
  bool moved;
  std::string backup;
  bool copy_multi = false;
  {
    TQSFSHugeFile probe(copy_name, true, false, false, -1, factory_);
    copy_multi = probe.Open(false, false) && probe.PartCount() > 1;
  }
  if (!multi_part && !copy_multi) {
    moved = RenameReplacing(copy_name, file_name_);
    if (moved) SyncFolder(folder);
  } else {
    for (int n = 0;; ++n) {
      backup = file_name_ + std::to_string(n);
      if (!PathExists(backup)) break;
    }
    moved = SwapParts(copy_name, backup);
  }
  const uint16_t mode = 0x22;
  try {
    OpenPageFile(mode, password_, {}, {}, TPageFileManager::kMinPageSize, 1, -1);
    InitManagers();
  } catch (const Exception& e) {
    log += e.Message();
    broken_ = true;
    return false;
  }
  if (moved && !backup.empty()) {
    TQSFSHugeFile old(backup, false, false, false, -1, factory_);
    old.DeleteAllPartFiles();
    RemoveSwapNote();
  }
  repair_only_ = false;
  broken_ = false;
  return moved;
}

int64_t TQSingleFileSystem::ForEachFreeRun(
    const std::function<void(int32_t first, int32_t count)>& visit) {
  if (!fsm_ || in_memory_) return 0;
  const auto pages = static_cast<int32_t>(pf_->File().GetSize() / pf_->PageSize());
  int64_t free_pages = 0;
  int32_t run = -1;  // first page of the run being gathered
  for (int32_t page_no = 1; page_no <= pages; ++page_no) {
    if (page_no < pages && fsm_->PageFree(page_no) && !fsm_->IsMapPage(page_no)) {
      ++free_pages;
      if (run < 0) run = page_no;
    } else if (run >= 0) {
      visit(run, page_no - run);
      run = -1;
    }
  }
  return free_pages * pf_->PageSize();
}

void TQSingleFileSystem::DiscardFreePages() {
  CheckUsable();
  if (read_only_ || !dirty_.empty() || pf_->HasChanges()) return;
  ForEachFreeRun([this](int32_t first, int32_t count) {
    pf_->File().Discard(pf_->PageOffset(first), int64_t{count} * pf_->PageSize());
  });
}

// The multi-part swap, in steps that each leave the folder in a state the
// next writable open recognises (RecoverInterruptedSwap):
//   1. the copy is complete and its names durable;
//   2. the swap note names the backup (written and synced with its name);
//   3. the store moves to the backup name, its first part first;
//   4. the copy moves to the store's name, its first part first;
//   5. (after the new store opened) the backup is deleted, then the note.
// A rename that fails half-way is turned back, and the note goes.
bool TQSingleFileSystem::SwapParts(const std::string& copy_name, const std::string& backup) {
  SyncFolder(ExtractFilePath(file_name_));
  if (!WriteSwapNote(backup)) return false;
  TQSFSHugeFile original(file_name_, false, false, false, -1, factory_);
  if (original.RenameFile(backup)) {
    TQSFSHugeFile copy(copy_name, false, false, false, -1, factory_);
    if (copy.RenameFile(file_name_)) return true;
    if (PathExists(file_name_)) {
      TQSFSHugeFile taken(file_name_, false, false, false, -1, factory_);
      taken.RenameFile(copy_name);
    }
  }
  if (!PathExists(file_name_)) {
    TQSFSHugeFile back(backup, false, false, false, -1, factory_);
    back.RenameFile(file_name_);
  }
  RemoveSwapNote();
  return false;
}

std::string TQSingleFileSystem::SwapNoteName() const { return file_name_ + kSwapNoteSuffix; }

std::unique_ptr<TQSFSAbstractFile> TQSingleFileSystem::MakeNoteFile(bool read_only) const {
  const std::string name = SwapNoteName();
  return factory_ ? factory_(name, read_only, false, false)
                  : MakeDefaultPartFile(name, read_only, false, false);
}

// The note holds the backup's file name (no folder) and a line end; a note
// cut short by a crash lacks the line end and means that no part moved.
bool TQSingleFileSystem::WriteSwapNote(const std::string& backup) {
  const std::string text = ExtractFileName(backup) + "\n";
  auto note = MakeNoteFile(false);
  if (!note->Open(true)) return false;
  const bool written = note->Write(text.data(), static_cast<int64_t>(text.size())) ==
                           static_cast<int64_t>(text.size()) &&
                       note->Flush();
  note->Close();
  if (!written) {
    RemoveSwapNote();
    return false;
  }
  SyncFolder(ExtractFilePath(file_name_));
  return true;
}

bool TQSingleFileSystem::ReadSwapNote(std::string& backup) const {
  if (!PathExists(SwapNoteName())) return false;
  auto note = MakeNoteFile(true);
  if (!note->Open(false)) return false;
  char text[TPartFileHeader::kMaxNameLength + 2] = {};
  const int64_t got = note->Read(text, sizeof text);
  note->Close();
  if (got < 2 || text[got - 1] != '\n') return false;
  const std::string name(text, static_cast<size_t>(got - 1));
  if (!IsValidPartName(ExtractFileName(file_name_), name)) return false;
  backup = ExtractFilePath(file_name_) + name;
  return true;
}

void TQSingleFileSystem::RemoveSwapNote() {
  if (RemoveEntry(SwapNoteName())) SyncFolder(ExtractFilePath(file_name_));
}

bool TQSingleFileSystem::ChainComplete(const std::string& name) const {
  TQSFSHugeFile probe(name, true, false, false, -1, factory_);
  return probe.Open(false, false);
}

void TQSingleFileSystem::RecoverInterruptedSwap() {
  const std::string copy_name = file_name_ + kNewSuffix;
  std::string backup;
  if (ReadSwapNote(backup)) {
    // A multi-part swap was under way, its copy complete (SwapParts).
    if (PathExists(copy_name) && PathExists(file_name_)) {
      // No part had moved yet: the store stays as it was.
      TQSFSHugeFile copy(copy_name, false, false, false, -1, factory_);
      copy.DeleteAllPartFiles();
    } else if (PathExists(copy_name)) {
      // The store was moving aside: it finishes, then the copy moves in.
      TQSFSHugeFile aside(backup, false, false, false, -1, factory_);
      TQSFSHugeFile copy(copy_name, false, false, false, -1, factory_);
      if (!aside.FinishRename(file_name_) || !copy.RenameFile(file_name_)) return;
    } else if (PathExists(file_name_)) {
      // The copy was taking the name: it finishes.
      TQSFSHugeFile store(file_name_, false, false, false, -1, factory_);
      if (!store.FinishRename(copy_name)) return;
    }
    if (PathExists(file_name_) && PathExists(backup) && !PathExists(copy_name) &&
        ChainComplete(file_name_)) {
      TQSFSHugeFile old(backup, false, false, false, -1, factory_);
      old.DeleteAllPartFiles();
    }
    RemoveSwapNote();
    return;
  }
  if (PathExists(SwapNoteName())) RemoveSwapNote();  // cut short: nothing moved
  // Beside a store that exists, a copy is what a cut left of a repair that
  // never got to its swap: unfinished, and of no use, unless the store
  // itself is no longer whole (then the copy is kept for the user).
  if (!PathExists(copy_name)) return;
  TQSFSHugeFile copy(copy_name, false, false, false, -1, factory_);
  if (PathExists(file_name_)) {
    if (ChainComplete(file_name_) || !ChainComplete(copy_name)) copy.DeleteAllPartFiles();
  } else {
    copy.RenameFile(file_name_);
  }
}

}  // namespace vl
