/*
 * Keeps many files and folders as pages inside one page file and serves them by path and by
 * numbered handle. A path or a handle's ItemNo leads to a directory item, the page map manager
 * turns the item's size and a position into page numbers, and the page file reads or writes those
 * pages. Written data may wait in dirty_ and changed items in the directory manager, until
 * CommitNow passes both to the page file and commits them together. Operations that change the
 * store run through Change, which sets broken_ when a step fails, so that a half-made change is
 * abandoned and not committed.
 */
#include "store/single_file_system.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "crypto/secure_wipe.h"
#include "store/disk_file.h"
#include "store/corruption.h"
#include "store/file_pages.h"
#include "store/folder_sync.h"
#include "store/store_journal.h"
#include "store/store_status.h"

namespace vl {

namespace {

// lstat looks at the name itself, so a symbolic link whose target is gone still counts as
// existing.
bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Quotes inside the text are doubled: a"b comes out as "a""b".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace

// The key stays in memory as long as the handle does, so wiping it here covers a close by
// FileClose as well as the clearing of all handles in CloseManagers.
TUserFileHandle::~TUserFileHandle() { SecureWipe(FileKey); }

// ---- opening and closing ------------------------------------------------------

TQSingleFileSystem::TQSingleFileSystem(std::string file_name, uint16_t open_mode, bool in_memory,
                                       std::string_view password, std::string_view question,
                                       std::string_view answer, int32_t page_size,
                                       int32_t extent_page_count, int64_t max_part_size,
                                       TPartFileFactory factory)
    : file_name_(std::move(file_name)), in_memory_(in_memory), factory_(std::move(factory)) {
  // Creating an in-memory store under the name of an existing file turns into opening that file,
  // so its content is taken up instead of an empty store being made.
  if (in_memory_ && open_mode == kCreateMode && PathExists(file_name_)) open_mode = 2;
  // Needed only for an existing store on disk that is opened for writing (one of the low two mode
  // bits set), and it has to be done before the page file is opened.
  if (open_mode != kCreateMode && (open_mode & 3) != 0 && !in_memory_) RecoverInterruptedSwap();
  OpenPageFile(open_mode, password, question, answer, page_size, extent_page_count,
               max_part_size);
  InitManagers();
}

// Only the directory manager is made here, and without a free space manager: fsm_ and ufpm_ stay
// null. A method that reaches for either must therefore turn away first when repair_only_ or
// read_only_ is set.
TQSingleFileSystem::TQSingleFileSystem(RepairOnly, const std::string& file_name,
                                       std::string_view password, TPartFileFactory factory)
    : file_name_(file_name), in_memory_(false), factory_(std::move(factory)) {
  repair_only_ = true;
  OpenPageFile(0x10, password, {}, {}, TPageFileManager::kMinPageSize, 1, -1);
  // Set by hand because InitManagers, which otherwise takes both flags from the page file, is not
  // run. read_only_ is what makes FileWrite and FileSetSize refuse.
  read_only_ = true;
  exclusive_ = true;
  dir_ = std::make_unique<TDIRManager>(*pf_, nullptr, true);
  pf_->InitPageBuffer(page_);
}

std::unique_ptr<TQSingleFileSystem> TQSingleFileSystem::OpenForRepair(const std::string& file_name,
                                                                      std::string_view password,
                                                                      TPartFileFactory factory) {
  return std::unique_ptr<TQSingleFileSystem>(
      new TQSingleFileSystem(RepairOnly{}, file_name, password, std::move(factory)));
}

// Used by both constructors. A refused password drops pf_ before raising, so CheckUsable finds no
// page file to work on, and password_ is replaced only after the new one has been accepted.
void TQSingleFileSystem::OpenPageFile(uint16_t open_mode, std::string_view password,
                                      std::string_view question, std::string_view answer,
                                      int32_t page_size, int32_t extent_page_count,
                                      int64_t max_part_size) {
  pf_ = std::make_unique<TPageFileManager>(file_name_, open_mode, password, question, answer,
                                           in_memory_, page_size, extent_page_count,
                                           max_part_size, factory_);
  // The limit is held in this object and not just in the page file, so one set earlier applies
  // again to a newly opened page file.
  pf_->SetPageCacheLimit(page_cache_limit_);
  // A wrong password passes the record's 16-bit check now and then; the
  // directory's first page then deciphers to noise, and nothing may be
  // written under that key.
  if (pf_->Encrypted() &&
      (!pf_->PasswordAccepted() || !TDIRManager::FirstPagePlausible(*pf_))) {
    pf_.reset();
    throw Exception("TQSingleFileSystem.Create - invalid password specified, file name = " +
                    Quoted(file_name_));
  }
  // Kept only where it opens something: the store is reopened with it after
  // a repair. password may be password_ itself (that reopen): taken before
  // the old one is wiped.
  std::string kept = pf_->Encrypted() ? std::string(password) : std::string();
  // Wiped before the assignment, which may move to another buffer and release the old one with the
  // former password still in it.
  SecureWipe(password_);
  password_.assign(kept);
  SecureWipe(kept);
}

// The order matters: the directory and the page map manager are built on the free space manager,
// and CheckAllocation needs both the directory and the free space manager. A read-only store skips
// that check, as it hands out no pages.
void TQSingleFileSystem::InitManagers() {
  fsm_ = std::make_unique<TFreeSpaceManager>(*pf_);
  dir_ = std::make_unique<TDIRManager>(*pf_, fsm_.get());
  ufpm_ = std::make_unique<TUserFilePageMapManager>(*pf_, *fsm_);
  read_only_ = pf_->ReadOnly();
  exclusive_ = pf_->Exclusive();
  pf_->InitPageBuffer(page_);
  if (!read_only_) CheckAllocation();
}

void TQSingleFileSystem::CheckAllocation() {
  // The maps are trusted to hand out only free pages: a page in use that
  // they call free would be given to a second file. Every page that the
  // directory and the file page maps name is counted first.
  std::vector<int32_t> used(dir_->Pages().Data(), dir_->Pages().Data() + dir_->Pages().Count());
  for (int32_t i = 0; i < dir_->ItemCount(); ++i) {
    const TDIRItem& item = dir_->ReadItem(i);
    // Deleted items and files without a first map page own no pages.
    if (item.Deleted != 0 || item.FirstMapPageNo == -1) continue;
    const TFilePages pages = ReadFilePages(*pf_, item);
    used.insert(used.end(), pages.map_pages.begin(), pages.map_pages.end());
    for (int32_t p : pages.data_pages) {
      // -1 stands for a map entry without a page; if it were collected, two such entries would
      // look like one page used twice.
      if (p != -1) used.push_back(p);
    }
  }
  // Sorting brings equal numbers side by side for adjacent_find: 7, 3, 7, 5 becomes 3, 5, 7, 7 and
  // page 7 is reported.
  std::sort(used.begin(), used.end());
  const auto twice = std::adjacent_find(used.begin(), used.end());
  if (twice != used.end()) {
    RaiseCorrupted(*twice, -1,
                   "TQSingleFileSystem.Create - page " + std::to_string(*twice) + " of " +
                       Quoted(file_name_) +
                       " belongs to two files or folders; the file needs to be repaired.");
  }
  // What had to be marked is committed at once, before any page can be allocated; if nothing had
  // to be, opening the store causes no commit here.
  if (fsm_->MarkInUse(used) > 0) pf_->Commit();
}

// Writes what is still waiting, in the same order as CommitNow, then takes everything down. In a
// store that needs reopening nothing is written: its changes are abandoned.
void TQSingleFileSystem::CloseManagers() {
  handles_.Clear();
  if (pf_ && !read_only_ && !NeedsReopen()) {
    try {
      WriteDirtyPages();
      if (dir_ && !repair_only_) dir_->WriteDirty();
      pf_->Commit();
    } catch (...) {
      // Left uncommitted: the journal puts the store back at the next open.
      pf_->Abandon();
    }
  }
  if (pf_ && NeedsReopen()) pf_->Abandon();
  DropDirtyPages();
  // The managers were given references to pf_ and fsm_, so they are released before the objects
  // they refer to.
  ufpm_.reset();
  dir_.reset();
  fsm_.reset();
  pf_.reset();
}

// An exception must not leave a destructor, so a failure here is not reported. A caller who has to
// know whether the data was committed must flush before destroying the store.
TQSingleFileSystem::~TQSingleFileSystem() {
  SecureWipe(password_);
  try {
    CloseManagers();
  } catch (...) {
  }
}

// pf_ is null after a close or a refused open. Calls that run this first can use pf_ without
// testing it again.
void TQSingleFileSystem::CheckUsable() const {
  if (!pf_ || NeedsReopen()) RaiseStoreNeedsReopen(file_name_);
}

// Passes the result of change through. An exception marks the store broken and travels on to the
// caller, but a plain return of false or a negative number does not: a lambda that gives up
// halfway, or the method around it, has to set broken_ itself.
template <class F>
auto TQSingleFileSystem::Change(F&& change) -> decltype(change()) {
  CheckUsable();
  // A step below may fail without raising (a write or growth refused).
  struct TNoteFailure {
    // Its destructor runs on both ways out, after a return as well as after an exception, once the
    // change has done its work.
    TQSingleFileSystem& fs;
    ~TNoteFailure() {
      // (A commit that stands, only its sync failed, lost nothing: the
      // page file's own failed state keeps the store from further changes.)
      if (fs.pf_ && fs.pf_->Failed() && !fs.pf_->CommitStands()) fs.broken_ = true;
    }
  } note{*this};
  try {
    return change();
  } catch (...) {
    broken_ = true;
    throw;
  }
}

// Nothing is undone in memory. If anything is uncommitted the store is marked broken, so that
// closing it abandons the changes; without a journal there is no earlier state to return to, and
// the call does nothing.
void TQSingleFileSystem::DiscardChanges() {
  if (!pf_ || read_only_ || repair_only_ || !pf_->Journaling()) return;
  if (commit_due_ || pf_->HasChanges() || (dir_ && dir_->HasDirty()) || !dirty_.empty()) {
    broken_ = true;
  }
}

TUserFileHandle* TQSingleFileSystem::Handle(int32_t handle) const { return handles_.Find(handle); }

// The view points into the handle's own FileKey, so it must not be used after the handle is
// deleted. It is empty for an item that has no encryption of its own.
std::string_view TQSingleFileSystem::KeyOf(const TUserFileHandle& handle,
                                          const TDIRItem& item) const {
  return item.Encrypted != 0 ? std::string_view(handle.FileKey) : std::string_view();
}

// A file without a password of its own still gets enciphered pages in an encrypted store: KeyOf is
// then empty while this gives kEncryptionRijndael.
uint8_t TQSingleFileSystem::EncryptionOf(const TDIRItem& item) const {
  return item.Encrypted != 0 || pf_->Encrypted() ? kEncryptionRijndael : kEncryptionNone;
}

void TQSingleFileSystem::ReportDiskFull() {
  // The cause for the caller's message, unless a refused write said it.
  if (LastDiskError() == 0) NoteDiskError(ENOSPC);
  if (OnDiskFull) OnDiskFull(*this);
}

void TQSingleFileSystem::ReportProgress(double percent) {
  if (OnProgress) OnProgress(*this, cancel_, percent);
}

bool TQSingleFileSystem::AskPassword(const std::string& path, std::string& password) {
  // Without a handler there is no window to ask in: the request is refused.
  bool cancel = true;
  // The handler puts the new password into password and has to clear cancel; one that leaves
  // cancel alone has refused.
  if (OnPassword) OnPassword(*this, path, password, cancel);
  return !cancel;
}

void TQSingleFileSystem::SetPageCacheLimit(int64_t bytes) {
  page_cache_limit_ = bytes < 0 ? 0 : bytes;
  if (pf_) pf_->SetPageCacheLimit(page_cache_limit_);
}

int64_t TQSingleFileSystem::GetStoreSize() const {
  CheckUsable();
  return pf_->File().GetSize();
}

// ---- files ----------------------------------------------------------------------

int32_t TQSingleFileSystem::CreateFile(std::string_view path, std::string_view password,
                                       std::string_view question, std::string_view answer) {
  CheckUsable();
  // Refusals give -1 and an open file gives kStatusFileOpen, so a caller must take any negative
  // result as a failure.
  if (read_only_ || repair_only_) return -1;
  last_error_ = kStatusOk;
  const int32_t existing = dir_->FindItem(path);
  if (existing >= 0 && dir_->OpenCount(existing) > 0) return kStatusFileOpen;
  // Built before anything is written: a refused password (too long) or a
  // bad path changes nothing.
  TDIRItem fresh;
  if (!dir_->PrepareFileItem(path, password, question, answer, fresh)) return -1;
  if (existing >= 0) {
    const TDIRItem old = dir_->ReadItem(existing);
    // A folder may be replaced by a file only when it is empty; otherwise its children would be
    // left under a file.
    if (old.IsDirectory != 0 && !dir_->Array().Children(existing).empty()) return -1;
    return Change([&] {
      // Waiting pages go out before the old file's pages are released, so that no late write lands
      // on a page that already belongs to another file.
      WriteDirtyPages();
      // The empty item replaces the old one in one write; its pages go last.
      dir_->WriteItem(existing, fresh);
      int32_t first = old.FirstMapPageNo;
      // SetFileSize may change the first map page it is given, hence the local copy.
      if (first != -1) ufpm_->SetFileSize(first, old.Size, false, 0);
      CommitPoint();
      return existing;
    });
  }
  return Change([&] {
    const int32_t index = dir_->AddItem(fresh);
    if (index < 0) {
      last_error_ = dir_->LastError();
      if (last_error_ == kStatusNoSpace) {
        broken_ = true;  // the directory may have grown in part
        ReportDiskFull();
      }
    } else {
      CommitPoint();
    }
    return index;
  });
}

// Checks the item's password, opens the item to get its key, and stores both in a new handle. In
// create mode the file is made first and then opened like any other.
int32_t TQSingleFileSystem::FileOpen(std::string_view path, uint16_t mode,
                                     std::string_view password, std::string_view question,
                                     std::string_view answer) {
  CheckUsable();
  if (repair_only_) return -1;
  // A copy, because AskPassword may replace it for the next try.
  std::string given(password);
  if (mode == kCreateMode) {
    if (read_only_) return -1;
    CreateFile(path, password, question, answer);
  } else {
    // The low two bits of mode ask for writing; a file opened with both clear is also refused by
    // FileWrite and FileSetSize.
    if ((mode & 3) != 0 && read_only_) return -1;
    const int32_t index = dir_->FindItem(path);
    if (index >= 0 && dir_->ReadItem(index).Encrypted != 0 &&
        !dir_->CheckItemPassword(path, given)) {
      const std::string name(path);
      // The handler is asked again after each wrong password, until one fits or it cancels.
      bool right = false;
      while (!right && AskPassword(name, given)) right = dir_->CheckItemPassword(path, given);
      if (!right) {
        SecureWipe(given);
        return -1;
      }
    }
  }
  std::string key;
  const int32_t item = Change([&] { return dir_->OpenItem(path, given, key); });
  SecureWipe(given);
  if (item < 0) return item;
  auto handle = std::make_unique<TUserFileHandle>();
  handle->ItemNo = item;
  handle->OpenMode = mode;
  handle->FileKey = std::move(key);
  const int32_t number = handles_.NextKey();
  handles_.Add(number, std::move(handle));
  return number;
}

// Does not call CheckUsable, so handles can still be given up without an exception when the store
// needs reopening. An unknown number is ignored.
void TQSingleFileSystem::FileClose(int32_t handle) {
  TUserFileHandle* h = Handle(handle);
  if (h == nullptr) return;
  // Must come before the Delete below, which destroys h.
  if (dir_) dir_->CloseItem(h->ItemNo);
  handles_.Delete(handle);
  // After a file that was only read there is usually nothing waiting, and then no commit is made.
  // Changes of other files that are waiting are committed along with this one's.
  if (dir_ && !NeedsReopen() && !read_only_ && !repair_only_ &&
      (dir_->HasDirty() || pf_->HasChanges() || !dirty_.empty())) {
    Change([&] { CommitPoint(); });
  }
}

int64_t TQSingleFileSystem::FileSize(int32_t handle) const {
  CheckUsable();
  const TUserFileHandle* h = Handle(handle);
  // The item also carries sizes that FileWrite has handed to UpdateItemLater, so growth counts
  // before it is committed.
  return h == nullptr ? kStatusNoHandle : dir_->ReadItem(h->ItemNo).Size;
}

// Reads from the handle's position and returns the bytes delivered. Fewer than asked for means the
// end of the file or a bad page; last_error_ tells which.
int32_t TQSingleFileSystem::FileRead(int32_t handle, void* buffer, int32_t count) {
  CheckUsable();
  last_error_ = kStatusOk;
  failed_read_page_ = 0;
  TUserFileHandle* h = Handle(handle);
  if (h == nullptr || count <= 0) return 0;
  const TDIRItem& item = dir_->ReadItem(h->ItemNo);
  // Cut at the end of the file: size 1000, position 900 and count 500 give 100. A position at or
  // past the end gives 0 or less, and nothing is read.
  const int64_t n = std::min<int64_t>(count, item.Size - h->Position);
  if (n <= 0) return 0;
  int32_t first = item.FirstMapPageNo;
  // pages_ starts with the page that holds Position, not with the file's first page; that is why
  // only index 0 below has an offset.
  if (!ufpm_->GetFilePages(first, item.Size, false, pages_, n, h->Position) || pages_.Count() == 0) {
    throw Exception("TQSingleFileSystem.FileRead - no pages were found by UFM.");
  }
  const std::string_view key = KeyOf(*h, item);
  const int64_t d = pf_->PageDataSize();
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  for (int32_t i = 0; i < pages_.Count() && done < n; ++i) {
    // With 4000 data bytes a page, position 9000 and n 5000, the first round takes 3000 bytes from
    // offset 1000 and the second takes 2000 from offset 0.
    const int64_t start = i == 0 ? h->Position % d : 0;
    const int64_t len = std::min(d - start, n - done);
    // A waiting page is newer than the page file's copy, so it has to be looked for first.
    const auto waiting = dirty_.find(pages_[i]);
    if (waiting != dirty_.end()) {
      std::memcpy(out + done, waiting->second.data.data() + start, static_cast<size_t>(len));
      done += len;
      continue;
    }
    // Through the page cache: a page read in part (a BLOB value's blocks)
    // is checked and deciphered once for all of its blocks.
    const uint8_t* plain = pf_->ReadFileData(page_, pages_[i], key, static_cast<int32_t>(start),
                                             static_cast<int32_t>(len));
    if (plain == nullptr) {
      last_error_ = pf_->LastError();
      failed_read_page_ = pages_[i];
      break;
    }
    std::memcpy(out + done, plain + start, static_cast<size_t>(len));
    done += len;
  }
  // Moves only past what was delivered, so another read starts at the page that failed.
  h->Position += done;
  return static_cast<int32_t>(done);
}

// Describes the last FileRead's failed page and is empty if there was none. last_error_ is shared
// with other calls, so ask right after the read.
std::string TQSingleFileSystem::ReadFailure() const {
  if (failed_read_page_ == 0) return {};
  std::string how;
  switch (last_error_) {
    case kStatusChecksum:
      how = "fails its checksum";
      break;
    case kStatusDecipher:
      how = "cannot be deciphered";
      break;
    case kStatusHeaderRead:
    case kStatusDataRead:
      how = "is cut short";
      break;
    default:
      how = "cannot be read (status " + std::to_string(last_error_) + ")";
  }
  return "page " + std::to_string(failed_read_page_) + " of \"" + file_name_ + "\" " + how;
}

// The caller fills page_.Data first; the header is built afresh so that nothing of the page last
// held in page_ goes with it. A refused write does not raise: it returns false and leaves the
// store marked broken.
bool TQSingleFileSystem::WriteDataPage(int32_t page_no, std::string_view key, uint8_t encryption) {
  page_.Header = TPageHeader();
  page_.Header.PageType = kPageTypeFileData;
  page_.Header.EncryptionType = encryption;
  if (pf_->WritePage(page_, page_no, -1, key)) return true;
  last_error_ = pf_->LastError();
  broken_ = true;
  return false;
}

// Gives the page waiting under page_no or adds one, read from the page file when load is set and
// filled with zeros otherwise. nullptr means that the read failed, so it cannot happen with load
// false.
TQSingleFileSystem::TDirtyPage* TQSingleFileSystem::DirtyPage(int32_t page_no,
                                                             std::string_view key,
                                                             uint8_t encryption, bool load) {
  const auto found = dirty_.find(page_no);
  if (found != dirty_.end()) return &found->second;
  TDirtyPage page;
  // A kept buffer spares an allocation per page; every byte of it is
  // replaced below.
  if (!spare_pages_.empty()) {
    page.data = std::move(spare_pages_.back());
    spare_pages_.pop_back();
  }
  if (load) {
    if (!pf_->ReadPage(page_, page_no, -1, key, false, kPageTypeFileData)) {
      last_error_ = pf_->LastError();
      if (!page.data.empty()) spare_pages_.push_back(std::move(page.data));
      return nullptr;
    }
    page.data.assign(page_.Data.begin(), page_.Data.end());
  } else {
    page.data.assign(page_.Data.size(), 0);
  }
  // Each key is stored once and pages refer to it by index: the pages of two files with different
  // keys get key_no 0 and 1. It has to be a copy, as a page can outlive its handle when a file is
  // closed inside a commit group.
  const auto known = std::find(dirty_keys_.begin(), dirty_keys_.end(), key);
  page.key_no = static_cast<uint32_t>(known - dirty_keys_.begin());
  if (known == dirty_keys_.end()) dirty_keys_.emplace_back(key);
  page.encryption = encryption;
  dirty_bytes_ += static_cast<int64_t>(page.data.size());
  return &dirty_.emplace(page_no, std::move(page)).first->second;
}

// A page leaves dirty_ only after its write succeeded. A refused write raises, which lets the
// surrounding Change or CloseManagers give the changes up.
void TQSingleFileSystem::WriteDirtyPages() {
  while (!dirty_.empty()) {
    auto first = dirty_.begin();
    TDirtyPage& page = first->second;
    // Swapped instead of copied; from here the waiting page's content is in page_, where
    // WriteDataPage expects it.
    page_.Data.swap(page.data);
    if (!WriteDataPage(first->first, dirty_keys_[page.key_no], page.encryption)) {
      throw Exception("TQSingleFileSystem - page " + std::to_string(first->first) + " of " +
                      Quoted(file_name_) + " could not be written, error " +
                      std::to_string(last_error_));
    }
    dirty_bytes_ -= static_cast<int64_t>(page_.Data.size());
    // page.data now holds the buffer page_ had before: kept for reuse.
    const auto kept = static_cast<int64_t>((spare_pages_.size() + 1) * page.data.size());
    // The spare buffers together stay within kMaxDirtyBytes, and only buffers of the current page
    // size are kept. Others are wiped before release, as they may hold file content.
    if (kept <= kMaxDirtyBytes && page.data.size() == page_.Data.size()) {
      spare_pages_.push_back(std::move(page.data));
    } else {
      SecureWipe(page.data.data(), page.data.size());
    }
    dirty_.erase(first);
  }
  dirty_bytes_ = 0;
  // The keys can go only now that no page is left whose key_no points into the list.
  for (std::string& key : dirty_keys_) SecureWipe(key);
  dirty_keys_.clear();
}

// Forgets waiting pages without writing them, so anything worth keeping must have been written
// before. The spare buffers are wiped too, as they still hold old page content.
void TQSingleFileSystem::DropDirtyPages() {
  for (auto& [page_no, page] : dirty_) SecureWipe(page.data.data(), page.data.size());
  dirty_.clear();
  dirty_bytes_ = 0;
  for (std::string& key : dirty_keys_) SecureWipe(key);
  dirty_keys_.clear();
  for (std::vector<uint8_t>& data : spare_pages_) SecureWipe(data.data(), data.size());
  spare_pages_.clear();
}

// Clears a page from offset from to its end, either in the waiting copy or by reading, changing
// and writing it at once. On false, last_error_ says why.
bool TQSingleFileSystem::ZeroPageTail(int32_t page_no, int32_t from, std::string_view key,
                                      uint8_t encryption) {
  if (WriteBack()) {
    TDirtyPage* page = DirtyPage(page_no, key, encryption, true);
    if (page == nullptr) return false;
    std::fill(page->data.begin() + from, page->data.end(), 0);
    return true;
  }
  if (!pf_->ReadPage(page_, page_no, -1, key, false, kPageTypeFileData)) {
    last_error_ = pf_->LastError();
    return false;
  }
  std::fill(page_.Data.begin() + from, page_.Data.end(), 0);
  return WriteDataPage(page_no, key, encryption);
}

// Grows the page map if needed, fills any gap with zeros, puts the data into its pages and last
// updates the item. Returns the bytes written; 0 also stands for a refused call, such as one on a
// handle opened for reading.
int32_t TQSingleFileSystem::FileWrite(int32_t handle, const void* buffer, int32_t count) {
  CheckUsable();
  last_error_ = kStatusOk;
  TUserFileHandle* h = Handle(handle);
  if (h == nullptr || count <= 0 || read_only_ || (h->OpenMode & 3) == 0) return 0;
  const int32_t written = Change([&]() -> int32_t {
    // A copy: the directory sees the new size and first map page only after the data is in place.
    TDIRItem item = dir_->ReadItem(h->ItemNo);
    const std::string_view key = KeyOf(*h, item);
    const uint8_t encryption = EncryptionOf(item);
    const int64_t d = pf_->PageDataSize();
    const int64_t pos = h->Position;
    const int64_t end = pos + count;
    // For example, with 4000 data bytes a page, an old size of 9000 and 2000 bytes written at
    // 17000: end is 19000, fresh is 3 and tail_page is 2. Page 2 is zeroed from offset 1000, page
    // 3 is a hole of zeros, and the data goes into page 4 at offset 1000.
    const int64_t old_size = item.Size;
    const bool growing = end > old_size;
    // Pages from `fresh` on hold nothing of the file yet: they are written
    // whole, never read. The page holding the old end has stale bytes past
    // it (a shrink leaves them), zeroed before the size covers them.
    const int64_t fresh = growing ? (old_size + d - 1) / d : INT64_MAX;
    const int64_t tail_page = old_size % d != 0 ? old_size / d : -1;
    int32_t first = item.FirstMapPageNo;
    const TIntegerArray* data = nullptr;
    if (growing) {
      // Only for a write that starts beyond the tail page. One that starts in or before it reaches
      // that page in the main loop, which clears or covers the stale bytes itself.
      if (first != -1 && tail_page >= 0 && tail_page < pos / d) {
        data = ufpm_->GetMaps(first, old_size).data_pages;
        if (!ZeroPageTail((*data)[static_cast<int32_t>(tail_page)],
                          static_cast<int32_t>(old_size % d), key, encryption)) {
          return 0;
        }
      }
      if (!ufpm_->SetFileSize(first, old_size, false, end)) {
        last_error_ = ufpm_->LastError();
        if (last_error_ == kStatusNoSpace) ReportDiskFull();
        return 0;
      }
      // From here the map holds pages the item does not yet count: any
      // failure leaves memory ahead of disk.
      broken_ = true;
    }
    // Fetched again because growing changed the map; the list must reach as far as the last page
    // written below.
    data = ufpm_->GetMaps(first, growing ? end : old_size).data_pages;
    const bool write_back = WriteBack();
    for (int64_t k = fresh; k < pos / d; ++k) {  // a hole before the write
      const int32_t page_no = (*data)[static_cast<int32_t>(k)];
      if (write_back) {
        TDirtyPage* page = DirtyPage(page_no, key, encryption, false);
        std::fill(page->data.begin(), page->data.end(), 0);
        continue;
      }
      std::fill(page_.Data.begin(), page_.Data.end(), 0);
      if (!WriteDataPage(page_no, key, encryption)) return 0;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    // One page a round: only the first can start at an offset, and only the last can end before
    // the page does.
    for (int64_t k = pos / d; done < count; ++k) {
      const int64_t start = k == pos / d ? pos % d : 0;
      const int64_t len = std::min(d - start, count - done);
      const int32_t page_no = (*data)[static_cast<int32_t>(k)];
      if (write_back) {
        // Only a page that holds bytes of the file and is not covered whole
        // is read; a page already waiting is patched where it waits.
        const bool fresh_page = k >= fresh;
        TDirtyPage* page =
            DirtyPage(page_no, key, encryption, !fresh_page && (start > 0 || len < d));
        if (page == nullptr) break;
        if (growing && k == tail_page) {
          std::fill(page->data.begin() + old_size % d, page->data.end(), 0);
        }
        std::memcpy(page->data.data() + start, in + done, static_cast<size_t>(len));
        done += len;
        continue;
      }
      // The same cases without write-back: a fresh page starts from zeros, a page covered in part
      // is read first, and one covered whole needs neither.
      if (k >= fresh) {
        std::fill(page_.Data.begin(), page_.Data.end(), 0);
      } else if (start > 0 || len < d) {
        if (!pf_->ReadPage(page_, page_no, -1, key, false, kPageTypeFileData)) {
          last_error_ = pf_->LastError();
          break;
        }
        if (growing && k == tail_page) {
          std::fill(page_.Data.begin() + old_size % d, page_.Data.end(), 0);
        }
      }
      std::memcpy(page_.Data.data() + start, in + done, static_cast<size_t>(len));
      if (!WriteDataPage(page_no, key, encryption)) break;
      done += len;
    }
    // Limits the memory held by waiting pages. A refused write raises here, before the position
    // and the item are changed.
    if (dirty_bytes_ > kMaxDirtyBytes) WriteDirtyPages();
    // After a failure the position and the item stay as they were, even if some pages were
    // written.
    if (last_error_ != kStatusOk) return static_cast<int32_t>(done);
    h->Position = pos + done;
    const int64_t new_size = std::max(old_size, h->Position);
    const uint64_t now = CurrentFileTime();
    // Times have a 2-second resolution: an overwrite within the same two
    // seconds changes nothing in the item, and its page is not rewritten.
    if (new_size != old_size || first != item.FirstMapPageNo || now != item.LastWriteTime) {
      item.FirstMapPageNo = first;
      item.Size = new_size;
      item.LastWriteTime = now;
      // Written at the file's close or flush: until then a crash leaves the
      // old size over a map that still serves it.
      dir_->UpdateItemLater(h->ItemNo, item);
    }
    // Takes back the mark set before the growth; reached only when all bytes are in place and the
    // item knows of them.
    broken_ = false;
    return static_cast<int32_t>(done);
  });
  // A write that stops short leaves the caller's change half made.
  if (written < count) broken_ = true;
  return written;
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end; any other leaves
// the position alone and returns it. Seeking past the end is allowed and does not grow the file, a
// later write does.
int64_t TQSingleFileSystem::FileSeek(int32_t handle, uint16_t origin, int64_t offset) {
  CheckUsable();
  TUserFileHandle* h = Handle(handle);
  if (h == nullptr) return 0;
  int64_t base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = h->Position;
      break;
    case 2:
      base = dir_->ReadItem(h->ItemNo).Size;
      break;
    default:
      return h->Position;
  }
  int64_t target;
  // A target that overflows, is negative or is too large gives -1 and moves nothing: from position
  // 100, origin 1 with offset -150 leaves the handle at 100.
  if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > kMaxPosition) {
    return -1;
  }
  h->Position = target;
  return target;
}

// Returns the new size or a negative status. The change is not committed here but by the next
// commit, such as that of a close or flush.
int64_t TQSingleFileSystem::FileSetSize(int32_t handle, int64_t new_size) {
  CheckUsable();
  last_error_ = kStatusOk;
  TUserFileHandle* h = Handle(handle);
  if (h == nullptr) return kStatusNoHandle;
  if (new_size < 0 || new_size > kMaxPosition || read_only_ || (h->OpenMode & 3) == 0) return -1;
  const int64_t result = Change([&]() -> int64_t {
    // Done before pages are released, since a page written later might by then belong to another
    // file.
    WriteDirtyPages();
    TDIRItem item = dir_->ReadItem(h->ItemNo);
    const int64_t old_size = item.Size;
    const int32_t old_first = item.FirstMapPageNo;
    const int64_t d = pf_->PageDataSize();
    if (new_size < old_size) {
      // The item first: until the map is shortened it still names every
      // page the new size needs.
      item.Size = new_size;
      // An empty file names no map at all; old_first still leads to the pages to be released.
      if (new_size == 0) item.FirstMapPageNo = -1;
      item.LastWriteTime = CurrentFileTime();
      dir_->WriteItem(h->ItemNo, item);
      int32_t first = old_first;
      if (first != -1) ufpm_->SetFileSize(first, old_size, false, new_size);
    } else if (new_size > old_size) {
      const std::string_view key = KeyOf(*h, item);
      // Bytes past the old end may be left from an earlier shrink, and the new size would make
      // them readable as content.
      if (old_first != -1 && old_size % d != 0) {
        const TIntegerArray& data = *ufpm_->GetMaps(old_first, old_size).data_pages;
        if (!ZeroPageTail(data[static_cast<int32_t>(old_size / d)], static_cast<int32_t>(old_size % d),
                          key, EncryptionOf(item))) {
          return last_error_;
        }
      }
      int32_t first = old_first;
      if (!ufpm_->SetFileSize(first, old_size, true, new_size)) {
        last_error_ = ufpm_->LastError();
        if (last_error_ == kStatusNoSpace) ReportDiskFull();
        return last_error_;
      }
      item.FirstMapPageNo = first;
      item.Size = new_size;
      item.LastWriteTime = CurrentFileTime();
      dir_->WriteItem(h->ItemNo, item);
    }
    // The handle ends up at the new end of the file, even when the size did not change.
    h->Position = new_size;
    return new_size;
  });
  // The failures above return a status without raising, so Change does not mark the store for
  // them.
  if (result < 0) broken_ = true;
  return result;
}

// The handle is not looked at: a flush commits the whole store. Inside a commit group true means
// only that the commit is noted as due.
bool TQSingleFileSystem::FileFlush(int32_t) {
  CheckUsable();
  if (read_only_ || repair_only_) return true;
  Change([&] { CommitPoint(); });
  return true;
}

// Operations call this when their change is complete. Inside a group it only records the wish, so
// that the changes of the whole group are committed together.
void TQSingleFileSystem::CommitPoint() {
  if (group_depth_ > 0) {
    commit_due_ = true;
    return;
  }
  CommitNow();
}

void TQSingleFileSystem::CommitNow() {
  commit_due_ = false;
  // Data pages and items must reach the page file before Commit, so that one commit covers a
  // file's content and the size that goes with it.
  WriteDirtyPages();
  if (dir_->HasDirty()) dir_->WriteDirty();
  pf_->Commit();
}

// Only the end of the outermost group commits. With commit false it returns without committing or
// undoing anything, so what is waiting stays waiting.
void TQSingleFileSystem::EndCommitGroup(bool commit) {
  if (group_depth_ > 0) --group_depth_;
  if (group_depth_ > 0 || !commit || read_only_ || repair_only_) return;
  const bool pending = commit_due_ || (pf_ && pf_->HasChanges()) || (dir_ && dir_->HasDirty()) ||
                       !dirty_.empty();
  // The last commit was made, only its sync failed, and the store took no
  // change since: there is nothing to commit, and nothing was lost.
  if (!pending && !broken_ && pf_ && pf_->CommitStands()) return;
  // What the group changed is lost: never reported as committed.
  CheckUsable();
  if (!pending) return;
  Change([&] { CommitNow(); });
}

// The item keeps its place in the directory and is marked deleted. An open file, a folder with
// content or an unknown path gives false and changes nothing.
bool TQSingleFileSystem::DeleteFile(std::string_view path) {
  CheckUsable();
  if (read_only_ || repair_only_) return false;
  const int32_t index = dir_->FindItem(path);
  if (index < 0 || dir_->OpenCount(index) > 0) return false;
  TDIRItem item = dir_->ReadItem(index);
  // A folder with content would leave its items without a parent.
  if (item.IsDirectory != 0 && !dir_->Array().Children(index).empty()) return false;
  return Change([&] {
    WriteDirtyPages();
    int32_t first = item.FirstMapPageNo;
    const int64_t old_size = item.Size;
    item.Deleted = 1;
    item.LastWriteTime = CurrentFileTime();
    item.LastAccessTime = item.LastWriteTime;
    item.FirstMapPageNo = -1;
    item.Size = 0;
    // The item lets go of its map before the pages are released; the other way round, a stop in
    // between could leave it naming pages that are free for others.
    dir_->WriteItem(index, item);
    if (first != -1) ufpm_->SetFileSize(first, old_size, false, 0);
    CommitPoint();
    return true;
  });
}

bool TQSingleFileSystem::RenameFile(std::string_view old_path, std::string_view new_path) {
  CheckUsable();
  if (read_only_ || repair_only_) return false;
  return Change([&] {
    const bool renamed = dir_->RenameItem(old_path, new_path);
    // Asks the page file and not renamed, so a refusal that touched nothing causes no commit.
    if (pf_->HasChanges()) CommitPoint();
    return renamed;
  });
}

bool TQSingleFileSystem::FileExists(std::string_view path) const {
  CheckUsable();
  // Any item at the path counts, a folder too.
  return dir_->FindItem(path) >= 0;
}

int32_t TQSingleFileSystem::FindFirst(std::string_view path, int32_t attr, TSearchRec& rec) {
  CheckUsable();
  return dir_->FindFirst(path, attr, rec);
}

int32_t TQSingleFileSystem::FindNext(TSearchRec& rec) {
  CheckUsable();
  return dir_->FindNext(rec);
}

// Works without CheckUsable, so a search can be ended even after the store was closed.
void TQSingleFileSystem::FindClose(TSearchRec& rec) {
  if (dir_) dir_->FindClose(rec);
}

bool TQSingleFileSystem::ForceDirectories(std::string_view path) {
  CheckUsable();
  if (read_only_ || repair_only_) return false;
  last_error_ = kStatusOk;
  const bool made = Change([&] {
    const bool forced = dir_->ForceDirectories(path);
    if (pf_->HasChanges()) CommitPoint();
    return forced;
  });
  if (!made) {
    last_error_ = dir_->LastError();
    // Running out of space can stop the work with only part of the path made, so the store is
    // marked broken; after other refusals it stays usable.
    if (last_error_ == kStatusNoSpace) {
      broken_ = true;
      ReportDiskFull();
    }
  }
  return made;
}

bool TQSingleFileSystem::DirectoryExists(std::string_view path) const {
  CheckUsable();
  return dir_->DirectoryExists(path);
}

// ---- questions about a closed store ----------------------------------------------

bool CheckSingleFilePassword(const std::string& file_name, std::string_view password) {
  // Opens the store with the write bits clear and applies the same two tests as OpenPageFile. A
  // store without encryption accepts any password.
  TPageFileManager pf(file_name, 0, password, {}, {}, false, TPageFileManager::kMinPageSize, 1, -1);
  return !pf.Encrypted() || (pf.PasswordAccepted() && TDIRManager::FirstPagePlausible(pf));
}

bool IsSingleFileEncrypted(const std::string& file_name) {
  // No password is needed: whether the store is encrypted is known even when the password does not
  // fit.
  TPageFileManager pf(file_name, 0, {}, {}, {}, false, TPageFileManager::kMinPageSize, 1, -1);
  return pf.Encrypted();
}

bool DeleteSingleFileStore(const std::string& file_name) {
  // The journal goes first: one left beside a store deleted before it would
  // be rolled back into the next store of that name.
  const std::string journal = TStoreJournal::NameFor(file_name);
  // A journal that was not there counts as gone; any other failure to remove it makes the result
  // false, though the store's files are still tried.
  const bool journal_gone = ::unlink(journal.c_str()) == 0 || errno == ENOENT;
  struct stat st;
  // Only a name that is surely missing counts as done; after any other lstat error the removal is
  // still attempted.
  bool parts_gone = ::lstat(file_name.c_str(), &st) != 0 && errno == ENOENT;
  if (!parts_gone) {
    TQSFSHugeFile file(file_name, false, false, false, -1);
    parts_gone = file.DeleteAllPartFiles();
  }
  // Makes the removal of the names itself last through a crash, and is done even if only part of
  // it succeeded.
  SyncFolder(ExtractFilePath(file_name));
  return journal_gone && parts_gone;
}

// A false from RollBackClosed is not an error in itself, as there may be nothing to roll back.
// Only if a hot journal is still there afterwards is the store reported as in use.
void RollBackClosedStore(const std::string& file_name) {
  if (!TStoreJournal::RollBackClosed(file_name, {}) && TStoreJournal::Hot(file_name, {}))
    throw EStoreInUse(file_name);
}

}  // namespace vl
