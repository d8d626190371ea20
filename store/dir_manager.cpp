/*
 * Keeps the directory in memory and its chained pages on disk in step. Load fills array_, with
 * open_counts_ parallel to it by item number, deleted_ naming the reusable slots and pages_
 * mapping a page index to its page number. Changes go into array_ first, and WritePage then
 * rebuilds the whole page from there, so a page write also carries whatever was waiting in memory
 * for that page. The path operations resolve names through array_ and end in AddItem or WriteItem.
 */
#include "store/dir_manager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "crypto/secure_wipe.h"
#include "store/corruption.h"
#include "store/store_status.h"

namespace vl {

namespace {

// Shared by every manager in the process; AddItem compares it with the directory's length.
int32_t g_last_extent_page_count = 8;

bool IsRootPath(std::string_view path) { return path == "\\" || path == "/"; }

// Changes A to Z and leaves other bytes alone, so two paths that differ in the case of a non-ASCII
// letter stay different here.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

int32_t LastExtentPageCount() { return g_last_extent_page_count; }
void SetLastExtentPageCount(int32_t count) { g_last_extent_page_count = count; }

TDIRManager::TDIRManager(TPageFileManager& page_file, TFreeSpaceManager* free_space,
                         bool tolerant)
    : pf_(page_file), fsm_(free_space), per_page_(page_file.PageDataSize() / 512) {
  // Load reads through page_, so the buffer must be set up first.
  pf_.InitPageBuffer(page_);
  Load(tolerant);
}

bool TDIRManager::FirstPagePlausible(TPageFileManager& page_file) {
  const TStoreHeader& h = page_file.Header();
  if (h.DIRPageCount <= 0 || h.DIRItemCount <= 0) return true;
  const int32_t per_page = page_file.PageDataSize() / 512;
  TPageBuffer page;
  page_file.InitPageBuffer(page);
  if (!page_file.ReadPage(page, h.FirstDIRPageNo, per_page * 512, {}, false,
                          kPageTypeDirectory)) {
    // The password record has accepted the password (the callers ask only
    // then): a page that cannot be read is damage, not a wrong key, and the
    // load reports it as such.
    return true;
  }
  // Slots past the item count are not judged, since they hold no item yet.
  const int32_t items = std::min(per_page, h.DIRItemCount);
  for (int32_t j = 0; j < items; ++j) {
    if (!TDIRItem::Plausible(page.Data.data() + 512 * j)) return false;
  }
  return true;
}

void TDIRManager::Load(bool tolerant) {
  const TStoreHeader& h = pf_.Header();
  array_.Clear();
  pages_.Clear();
  open_counts_.clear();
  deleted_.clear();
  int32_t item_count = h.DIRItemCount;
  // The product is taken in 64 bits so that a damaged page count cannot overflow it and slip past
  // the check.
  if (h.DIRPageCount < 0 || item_count < 0 ||
      int64_t{item_count} > int64_t{h.DIRPageCount} * per_page_) {
    if (!tolerant) RaiseCorrupted(0, 36, kCorruptedHeaderMessage);
    item_count = std::max(0, std::min<int32_t>(item_count, std::max(0, h.DIRPageCount) * per_page_));
  }
  // Rounds up: with 7 items to a page, 15 items need (15 + 6) / 7 = 3 pages.
  const int32_t page_count = static_cast<int32_t>((int64_t{item_count} + per_page_ - 1) / per_page_);
  std::set<int32_t> seen;
  int32_t page_no = h.FirstDIRPageNo;
  auto placeholder = [] {
    TDIRItem gone;
    gone.Deleted = 1;
    return gone;
  };
  for (int32_t k = 0; k < page_count; ++k) {
    const std::string where = "TDIRManager.Load - can not load page, pageNo = " + std::to_string(page_no);
    // A page number met twice means the chain loops; a tolerant load keeps what it has read up to
    // there.
    if (!seen.insert(page_no).second) {
      if (!tolerant) RaiseCorrupted(page_no, 0, where);
      break;
    }
    bool ok = pf_.ReadPage(page_, page_no, per_page_ * 512, {}, false, kPageTypeDirectory);
    if (!ok && !tolerant) RaiseCorrupted(page_no, -1, where);
    const int32_t first_item = k * per_page_;
    // The last page may be partly filled: with 15 items and 7 to a page, page index 2 holds 15 -
    // 14 = 1.
    const int32_t items = std::min(per_page_, item_count - first_item);
    // A page that a cut tore fails its checksum, yet the items in the
    // sectors that were written whole (or not at all) still read: each one
    // that looks like an item is taken.
    bool salvaged = false;
    if (!ok && pf_.LastError() == kStatusChecksum &&
        pf_.ReadPageUnchecked(page_, page_no, per_page_ * 512, kPageTypeDirectory)) {
      ok = salvaged = true;
      salvaged_pages_.push_back(page_no);
    }
    if (!ok) skipped_pages_.push_back(page_no);
    for (int32_t j = 0; j < items; ++j) {
      const uint8_t* raw = page_.Data.data() + 512 * j;
      // An unreadable slot still takes a number, as a deleted item. Leaving it out would shift
      // later items, and every ParentID pointing at them would name the wrong folder.
      TDIRItem item = ok && TDIRItem::Plausible(raw) ? TDIRItem::Decode(raw) : placeholder();
      if (ok && !TDIRItem::Plausible(raw) && !tolerant) {
        RaiseCorrupted(page_no, int64_t{TPageHeader::kSize} + 512 * j,
                       "TDIRManager.Load - invalid directory item");
      }
      // A live item needs a size of zero or more and a first map page that is -1 or lies between
      // the first data page and the end of the file. Deleted items are exempt, as their fields are
      // no longer used to reach pages.
      const bool bad_fields =
          item.Deleted == 0 &&
          (item.Size < 0 ||
           (item.FirstMapPageNo != -1 &&
            (item.FirstMapPageNo < TStoreHeader::kFirstDataPage || item.FirstMapPageNo >= h.PageCount)));
      if (bad_fields) {
        if (!tolerant) {
          RaiseCorrupted(page_no, int64_t{TPageHeader::kSize} + 512 * j,
                         "TDIRManager.Load - invalid directory item");
        }
        dropped_items_.push_back(first_item + j);
        item = placeholder();
      }
      array_.AppendItem(item);
      open_counts_.push_back(0);
      if (item.Deleted != 0) deleted_.insert(first_item + j);
    }
    // A skipped page is entered too, because item number / per_page_ must keep giving the page's
    // position in pages_.
    pages_.Add(page_no);
    // A page whose header could not be read names no next page.
    const int32_t error = ok ? 0 : pf_.LastError();
    if (error == kStatusBadPageNo || error == kStatusHeaderRead || error == kStatusWrongPageType) break;
    page_no = page_.Header.NextPageNo;
  }
  if (!tolerant && array_.Count() != item_count) RaiseCorrupted(0, 44, kCorruptedHeaderMessage);
  std::vector<int32_t> dropped;
  // This waits until everything is loaded: a reused low slot can hold a child whose parent folder
  // has a higher number.
  if (!array_.ParentsSound(tolerant, &dropped)) {
    if (!tolerant) RaiseCorrupted(0, -1, "TDIRManager.Load - directory parents do not form a tree");
    for (int32_t i : dropped) deleted_.insert(i);
    dropped_items_.insert(dropped_items_.end(), dropped.begin(), dropped.end());
  }
}

// Builds the page from array_ and pages_, so both must already hold the new state when this is
// called.
void TDIRManager::WritePage(int32_t page_index) {
  const int32_t page_no = pages_[page_index];
  page_.Header = TPageHeader();
  page_.Header.PageType = kPageTypeDirectory;
  page_.Header.EncryptionType = pf_.Encrypted() ? kEncryptionRijndael : kEncryptionNone;
  page_.Header.NextPageNo = page_index + 1 < pages_.Count() ? pages_[page_index + 1] : -1;
  // page_ is one buffer reused for every page; without the clearing, slots past the last item
  // would keep bytes of the page handled before.
  std::fill(page_.Data.begin(), page_.Data.end(), 0);
  for (int32_t j = 0; j < per_page_; ++j) {
    const int32_t index = page_index * per_page_ + j;
    if (index >= array_.Count()) break;
    array_.ReadItem(index).Encode(page_.Data.data() + 512 * j);
  }
  if (!pf_.WritePage(page_, page_no, per_page_ * 512, {})) {
    throw Exception("TDIRManager.WriteItem - can not save page, pageNo = " + std::to_string(page_no));
  }
  // Reached only after a successful write, so a page whose write failed stays marked as waiting.
  dirty_pages_.erase(page_index);
}

void TDIRManager::UpdateItemLater(int32_t index, const TDIRItem& item) {
  // Deleting or reviving an item must go through WriteItem, which keeps deleted_ and the open
  // counts in step; this path touches neither.
  if (item.Deleted != 0 || array_.ReadItem(index).Deleted != 0) {
    throw EInternalError("TDIRManager.UpdateItemLater - only live items may wait");
  }
  array_.UpdateItem(item, index);
  dirty_pages_.insert(index / per_page_);
}

void TDIRManager::WriteDirty() {
  while (!dirty_pages_.empty()) WritePage(*dirty_pages_.begin());
}

int32_t TDIRManager::AddItem(const TDIRItem& item) {
  last_error_ = kStatusOk;
  // A reused slot is already counted in the header, so one item write is enough and the header
  // stays as it is.
  if (!deleted_.empty()) {
    const int32_t slot = *deleted_.begin();
    WriteItem(slot, item);
    return slot;
  }
  const int32_t count = array_.Count();
  TStoreHeader& h = pf_.Header();
  // True when the last page is full, for example 14 items on 2 pages of 7, and also for an empty
  // directory with no page yet.
  if (count == pages_.Count() * per_page_) {
    TIntegerArray got(0, 1, 10);
    const int32_t near = pages_.Count() > 0 ? pages_.Last() : TStoreHeader::kFirstDataPage;
    const bool uniform = pages_.Count() > LastExtentPageCount();
    // Without a free-space manager the directory cannot gain a page, though deleted slots and room
    // on the last page can still be used.
    if (fsm_ == nullptr || !fsm_->GetPages(1, near, uniform, got)) {
      last_error_ = kStatusNoSpace;
      return -1;
    }
    // The item and its page number go into memory before the write, because WritePage takes its
    // contents from there.
    array_.AppendItem(item);
    open_counts_.push_back(0);
    pages_.Add(got[0]);
    // The new page is complete before anything points at it.
    WritePage(pages_.Count() - 1);
    if (pages_.Count() > 1) {
      // Rewriting the previous page is what links the new one: WritePage now finds a successor in
      // pages_ and stores its number in NextPageNo.
      WritePage(pages_.Count() - 2);
    } else {
      h.FirstDIRPageNo = got[0];
    }
    h.DIRPageCount = pages_.Count();
  } else {
    array_.AppendItem(item);
    open_counts_.push_back(0);
    WritePage(count / per_page_);
  }
  // The count is stored last; until then a reader of the header does not look for the new item.
  h.DIRItemCount = array_.Count();
  pf_.SaveHeader();
  return count;
}

void TDIRManager::WriteItem(int32_t index, const TDIRItem& item) {
  array_.UpdateItem(item, index);
  if (item.Deleted != 0) {
    // A later item in this slot must not inherit open handles from the deleted one.
    open_counts_.at(static_cast<size_t>(index)) = 0;
    deleted_.insert(index);
  } else {
    deleted_.erase(index);
  }
  WritePage(index / per_page_);
}

// Builds the item without storing it or changing the directory. For "\docs\a.txt" the folder part
// "\docs" is resolved to the parent and "a.txt" becomes the name; a bare "a.txt" goes into the
// current folder.
bool TDIRManager::PrepareFileItem(std::string_view path, std::string_view password,
                                  std::string_view question, std::string_view answer,
                                  TDIRItem& item) const {
  if (path.empty() || IsRootPath(path)) return false;
  std::string dir_part, name;
  int32_t parent = current_;
  if (SplitPath(path, dir_part, name)) {
    parent = array_.ResolvePath(dir_part, current_);
  } else {
    name.assign(path);
  }
  // Results below -1 mean an invalid or missing folder, while -1 itself is the root and a proper
  // parent.
  if (parent < -1 || name.empty() || name == "." || name == "..") return false;
  if (parent >= 0 && array_.ReadItem(parent).IsDirectory == 0) return false;
  item = TDIRItem();
  item.ParentID = parent;
  item.SetName(name);
  if (!password.empty()) {
    item.Encrypted = 1;
    CreatePasswordRecord(item.PasswordRecord, password, question, answer);
  }
  item.CreationTime = item.LastWriteTime = item.LastAccessTime = CurrentFileTime();
  return true;
}

int32_t TDIRManager::CreateFileItem(std::string_view path, std::string_view password,
                                    std::string_view question, std::string_view answer) {
  TDIRItem item;
  if (!PrepareFileItem(path, password, question, answer, item)) return -1;
  return AddItem(item);
}

bool TDIRManager::CreateDirectory(std::string_view path) {
  if (FindItem(path) >= -1) return false;  // taken by a file or folder, or the root
  TDIRItem item;
  if (!PrepareFileItem(path, {}, {}, {}, item)) return false;
  item.Attributes = kFileAttributeDirectory;
  item.IsDirectory = 1;
  // The folder flag and the attribute are set together because both are consulted: DirectoryExists
  // tests the attribute, while OpenItem and the parent checks test IsDirectory.
  return AddItem(item) >= 0;
}

bool TDIRManager::DirectoryExists(std::string_view path) const {
  if (IsRootPath(path) || path == ".") return true;
  const int32_t index = FindItem(path);
  if (index == -1) return true;
  return index >= 0 && (array_.ReadItem(index).Attributes & kFileAttributeDirectory) != 0;
}

// Makes missing folders from the top down by recursing on the part before the last separator. For
// "\a\b\c" it descends to "\", which exists, then creates a, b and c on the way back. The
// recursion ends because each folder part is shorter than its path.
bool TDIRManager::ForceDirectories(std::string_view path) {
  if (path.empty()) return false;
  std::string dir_part, name;
  if (!SplitPath(path, dir_part, name)) return DirectoryExists(path) || CreateDirectory(path);
  // A folder part that cannot be made (a file of that name is in the way,
  // or no space) is an answer, not damage: false, with nothing half-done.
  if (!DirectoryExists(dir_part) && !ForceDirectories(dir_part)) return false;
  return DirectoryExists(path) || CreateDirectory(path);
}

// The open is counted only after the password has been accepted, so a refused call needs no
// CloseItem. A successful one must be paired with it, or RenameItem keeps refusing the item.
int32_t TDIRManager::OpenItem(std::string_view path, std::string_view password,
                              std::string& file_key) {
  const int32_t index = FindItem(path);
  if (index < 0) return -1;
  TDIRItem item = array_.ReadItem(index);
  if (item.IsDirectory != 0) return -1;
  // Whatever key the caller's string held is wiped once a file is found, so a file without a
  // password returns an empty key. For a missing item or a folder the string is left untouched.
  SecureWipe(file_key);
  file_key.clear();
  if (item.Encrypted != 0 && !CheckPasswordRecord(item.PasswordRecord, password, file_key)) {
    // A key the record refuses would encipher the file's pages unreadably.
    SecureWipe(file_key);
    file_key.clear();
    return -1;
  }
  ++open_counts_.at(static_cast<size_t>(index));
  const uint64_t now = CurrentFileTime();
  // Times have a two-second resolution, so repeated opens within the same step change nothing.
  if (!pf_.ReadOnly() && item.LastAccessTime != now) {
    // Kept in memory and stored with the item's page when that page is next
    // written for a change: opening a file (or failing to open a table)
    // writes nothing to the store by itself.
    item.LastAccessTime = now;
    array_.UpdateItem(item, index);
  }
  return index;
}

void TDIRManager::CloseItem(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(open_counts_.size())) return;
  int32_t& count = open_counts_[static_cast<size_t>(index)];
  // The count stops at zero, since deleting an item may have reset it while a close was still to
  // come.
  if (count > 0) --count;
}

int32_t TDIRManager::OpenCount(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(open_counts_.size())) return 0;
  return open_counts_[static_cast<size_t>(index)];
}

// Moves or renames an item that is not open, keeping its number, so the children of a renamed
// folder still point at it and need no change.
bool TDIRManager::RenameItem(std::string_view old_path, std::string_view new_path) {
  const int32_t index = FindItem(old_path);
  if (index < 0 || OpenCount(index) > 0 || new_path.empty() || IsRootPath(new_path)) return false;
  const int32_t existing = FindItem(new_path);
  // The new path may lead to the item itself when the two paths differ at most in ASCII case,
  // which lets "\A.txt" become "\a.txt". Any other existing target is refused.
  if (existing >= -1 && !(existing == index && AsciiLower(old_path) == AsciiLower(new_path))) {
    return false;
  }
  std::string dir_part, name;
  int32_t parent = current_;
  if (SplitPath(new_path, dir_part, name)) {
    parent = FindItem(dir_part);
    // A missing target folder is created first, then looked up again for its number.
    if (parent < -1) {
      if (!ForceDirectories(dir_part)) return false;
      parent = FindItem(dir_part);
      if (parent < -1) return false;
    }
  } else {
    name.assign(new_path);
  }
  if (name.empty() || name == "." || name == "..") return false;
  if (parent >= 0 && array_.ReadItem(parent).IsDirectory == 0) return false;
  TDIRItem item = array_.ReadItem(index);
  // A folder moved under itself would leave its subtree unreachable and
  // every walk up the parents looping.
  if (item.IsDirectory != 0 && array_.IsInside(parent, index)) return false;
  item.ParentID = parent;
  item.SetName(name);
  item.LastWriteTime = CurrentFileTime();
  item.LastAccessTime = item.LastWriteTime;
  // The new parent and name reach the disk in the same page write, so the item is stored under
  // either the old path or the new one.
  WriteItem(index, item);
  return true;
}

bool TDIRManager::CheckItemPassword(std::string_view path, std::string_view password) const {
  const int32_t index = FindItem(path);
  if (index < 0) return false;
  const TDIRItem& item = array_.ReadItem(index);
  // An item without its own password accepts any password, and so does a folder made by
  // CreateDirectory.
  if (item.Encrypted == 0) return true;
  std::string key;
  const bool right = CheckPasswordRecord(item.PasswordRecord, password, key);
  // The check yields the file's key as a by-product; only the verdict is wanted here, so the key
  // is wiped before the string is released.
  SecureWipe(key);
  return right;
}

}  // namespace vl
