/*
 * Keeps directory items in a flat list in which an item's position is its number and ParentID
 * gives its folder by that number, with -1 for the root. Two lists of numbers, one ordered by name
 * and one by parent, hold the items not deleted; AppendItem and UpdateItem keep them in step.
 * Paths are resolved part by part through the name order, listings come from the parent order, and
 * a search keeps its hits under a handle until FindClose.
 */
#include "store/dir_array.h"

#include <algorithm>

#include "base/collation.h"
#include "platform/exception.h"

namespace vl {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Folds A to Z only; other bytes must match exactly even when a mask ignores case.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SplitPath(std::string_view path, std::string& dir_part, std::string& name) {
  if (path.size() < 2) return false;
  size_t at = std::string_view::npos;
  for (size_t i = path.size() - 1; i-- > 0;) {
    if (IsSeparator(path[i])) {
      at = i;
      break;
    }
  }
  if (at == std::string_view::npos) return false;
  // The root stays a separator, because ResolvePath refuses an empty path.
  dir_part = at == 0 ? std::string("\\") : std::string(path.substr(0, at));
  std::string_view rest = path.substr(at + 1);
  if (!rest.empty() && IsSeparator(rest.back())) rest.remove_suffix(1);
  name.assign(rest);
  return true;
}

bool MatchFileMask(std::string_view name, std::string_view mask, bool case_insensitive) {
  if (mask == "*" || mask == "*.*") return true;
  auto same = [&](char a, char b) {
    return a == b || (case_insensitive && AsciiLower(a) == AsciiLower(b));
  };
  // Greedy match with one back-tracking point: linear in practice, never
  // exponential.
  size_t n = 0, m = 0;
  // star is the last * met and resume the name position up to which it has swallowed characters.
  // On a mismatch the star takes one more: for name aab and mask *ab, b fails against the second
  // a, so resume becomes 1 and matching restarts there and succeeds.
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() && (mask[m] == '?' || same(mask[m], name[n]))) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

void TDIRArray::Clear() {
  items_.clear();
  name_index_.Clear();
  parent_index_.Clear();
  searches_.clear();
}

int TDIRArray::CompareName(int32_t a, std::string_view name) const {
  return CollateStrIComp(items_[static_cast<size_t>(a)].FileName, name);
}

// Binary search for the first entry above the key, so an item goes behind its equals: parents 1,
// 3, 3, 5 and key 3 give position 3.
int32_t TDIRArray::InsertPosition(const TDIRItem& item, bool by_name) const {
  const TIntegerArray& index = by_name ? name_index_ : parent_index_;
  int32_t lo = 0, hi = index.Count();
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const bool before = by_name ? CompareName(index[mid], item.FileName) <= 0
                                : items_[static_cast<size_t>(index[mid])].ParentID <= item.ParentID;
    if (before) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Items may share a name or a parent, so the key only leads to a run of equals, and the number
// picks the entry within it. The item must carry the key it was indexed under; -1 means no such
// entry.
int32_t TDIRArray::Locate(const TDIRItem& item, int32_t index_no, bool by_name) const {
  const TIntegerArray& index = by_name ? name_index_ : parent_index_;
  // First entry not below the key, then forward through the equal keys.
  int32_t lo = 0, hi = index.Count();
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const bool below = by_name ? CompareName(index[mid], item.FileName) < 0
                               : items_[static_cast<size_t>(index[mid])].ParentID < item.ParentID;
    if (below) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (int32_t p = lo; p < index.Count(); ++p) {
    if (index[p] == index_no) return p;
    const TDIRItem& other = items_[static_cast<size_t>(index[p])];
    const bool equal = by_name ? CompareName(index[p], item.FileName) == 0
                               : other.ParentID == item.ParentID;
    if (!equal) break;
  }
  return -1;
}

void TDIRArray::AppendItem(const TDIRItem& item) {
  items_.push_back(item);
  // A deleted item still takes up a number but enters neither order.
  if (item.Deleted != 0) return;
  const int32_t number = Count() - 1;
  name_index_.Insert(InsertPosition(item, true), number);
  parent_index_.Insert(InsertPosition(item, false), number);
}

void TDIRArray::UpdateItem(const TDIRItem& item, int32_t index) {
  if (index < 0 || index >= Count()) {
    throw Exception("TDIRArray.UpdateItem - invalid itemNo = " + std::to_string(index));
  }
  TDIRItem& slot = items_[static_cast<size_t>(index)];
  // Both entries must go while slot still holds the old name and parent, since Locate searches by
  // them and the orders must match the stored keys. A slot already deleted has none to remove.
  if (slot.Deleted == 0) {
    const int32_t by_name = Locate(slot, index, true);
    if (by_name < 0) {
      throw EInternalError("TDIRArray.UpdateItem - old name position not found. Position = " +
                           std::to_string(index) + ", ItemCount = " + std::to_string(Count()) +
                           ", FileName = \"" + slot.FileName + "\"");
    }
    name_index_.Delete(by_name);
    const int32_t by_parent = Locate(slot, index, false);
    if (by_parent < 0) {
      throw EInternalError("TDIRArray.UpdateItem - old parentID position not found. Position = " +
                           std::to_string(index) + ", ItemCount = " + std::to_string(Count()) +
                           ", ParentID = " + std::to_string(slot.ParentID));
    }
    parent_index_.Delete(by_parent);
  }
  slot = item;
  if (slot.Deleted == 0) {
    name_index_.Insert(InsertPosition(slot, true), index);
    parent_index_.Insert(InsertPosition(slot, false), index);
  }
}

const TDIRItem& TDIRArray::ReadItem(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("TDIRArray.ReadItem - invalid itemNo = " + std::to_string(index));
  }
  return items_[static_cast<size_t>(index)];
}

int32_t TDIRArray::FirstChildPosition(int32_t parent) const {
  int32_t lo = 0, hi = parent_index_.Count();
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (items_[static_cast<size_t>(parent_index_[mid])].ParentID < parent) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Children of one folder are neighbours in the parent order, so the walk stops at the first other
// parent. They come in the order they were indexed, not by name.
std::vector<int32_t> TDIRArray::Children(int32_t folder) const {
  std::vector<int32_t> out;
  for (int32_t p = FirstChildPosition(folder); p < parent_index_.Count(); ++p) {
    const int32_t number = parent_index_[p];
    if (items_[static_cast<size_t>(number)].ParentID != folder) break;
    out.push_back(number);
  }
  return out;
}

// The same name may occur in several folders, so the run of equal names is searched for the one
// with this parent. Gives -3 when there is none.
int32_t TDIRArray::FindChild(int32_t parent, std::string_view name) const {
  int32_t lo = 0, hi = name_index_.Count();
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (CompareName(name_index_[mid], name) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (int32_t p = lo; p < name_index_.Count(); ++p) {
    const int32_t number = name_index_[p];
    if (CompareName(number, name) != 0) break;
    if (items_[static_cast<size_t>(number)].ParentID == parent) return number;
  }
  return -3;
}

// Gives an item's number, -1 for the root, -2 for a malformed path and -3 for a part not found.
// For \docs\..\a the empty first part selects the root, docs is found there, .. leads back and a
// is looked up in the root.
int32_t TDIRArray::ResolvePath(std::string_view path, int32_t start_dir) const {
  if (path.empty() || start_dir < -1 || start_dir >= Count()) return -2;
  if (path == "\\" || path == "/") return -1;
  int32_t current = start_dir;
  size_t pos = 0;
  bool first = true;
  while (true) {
    size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view part = path.substr(pos, end - pos);
    if (part.empty()) {
      // An empty part later on means a doubled or closing separator.
      if (!first) return -2;
      current = -1;  // a leading separator starts at the root
    } else if (part == "..") {
      if (current >= Count()) return -3;
      if (current >= 0) current = items_[static_cast<size_t>(current)].ParentID;
    } else if (part != ".") {
      current = FindChild(current, CutItemName(part));
      if (current < 0) return -3;
    }
    first = false;
    if (end >= path.size()) return current;
    pos = end + 1;
  }
}

std::string TDIRArray::GetFullPath(int32_t index) const {
  if (index < 0 || index >= Count()) return "\\";
  std::vector<int32_t> chain;
  // Parents never loop in a sound directory; the bound keeps a damaged one
  // from looping here.
  for (int32_t at = index; at >= 0 && at < Count() && chain.size() <= items_.size();
       at = items_[static_cast<size_t>(at)].ParentID) {
    chain.push_back(at);
    if (items_[static_cast<size_t>(at)].ParentID == at) break;
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += "\\" + items_[static_cast<size_t>(*it)].FileName;
  }
  return path;
}

// An item counts as inside itself. The walk ends at the root without comparing it, so folder -1
// gives false.
bool TDIRArray::IsInside(int32_t item, int32_t folder) const {
  for (size_t steps = 0; item >= 0 && item < Count() && steps <= items_.size(); ++steps) {
    if (item == folder) return true;
    item = items_[static_cast<size_t>(item)].ParentID;
  }
  return false;
}

// Without drop, the first unsound item ends the check. The result tells what was found, so it is
// false even after the bad items have been dropped.
bool TDIRArray::ParentsSound(bool drop, std::vector<int32_t>* dropped) {
  bool sound = true;
  for (int32_t i = 0; i < Count(); ++i) {
    const TDIRItem& item = items_[static_cast<size_t>(i)];
    if (item.Deleted != 0) continue;
    // Walk up: every step must reach a live folder, within Count steps.
    bool ok = false;
    int32_t at = item.ParentID;
    for (int32_t steps = 0; steps <= Count(); ++steps) {
      if (at == -1) {
        ok = true;
        break;
      }
      if (at < 0 || at >= Count() || at == i) break;
      const TDIRItem& parent = items_[static_cast<size_t>(at)];
      if (parent.Deleted != 0 || parent.IsDirectory == 0) break;
      at = parent.ParentID;
    }
    if (ok) continue;
    sound = false;
    if (!drop) return false;
    if (dropped != nullptr) dropped->push_back(i);
  }
  // Marking waits until the scan is over. Items below a broken link are in the list already, as
  // their own walks met the same break.
  if (drop && dropped != nullptr) {
    for (int32_t i : *dropped) {
      // Works on a copy: were Deleted set in the slot itself, UpdateItem would take the item as
      // unindexed and leave its entries behind.
      TDIRItem gone = items_[static_cast<size_t>(i)];
      gone.Deleted = 1;
      UpdateItem(gone, i);
    }
  }
  return sound;
}

void TDIRArray::Fill(int32_t index, TSearchRec& rec) const {
  const TDIRItem& item = items_[static_cast<size_t>(index)];
  rec.Time = FileTimeToLocalDosDateTime(item.LastWriteTime);
  // Holds the low 32 bits only; the whole size is split over FindData. A size of 4294967301 gives
  // 5 here, FileSizeHigh 1 and FileSizeLow 5.
  rec.Size = static_cast<int32_t>(static_cast<uint32_t>(item.Size));
  rec.Attr = item.Attributes;
  rec.Name = item.FileName;
  rec.FindData.FileAttributes = item.Attributes;
  rec.FindData.CreationTime = item.CreationTime;
  rec.FindData.LastAccessTime = item.LastAccessTime;
  rec.FindData.LastWriteTime = item.LastWriteTime;
  rec.FindData.FileSizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(item.Size) >> 32);
  rec.FindData.FileSizeLow = static_cast<uint32_t>(item.Size);
  rec.FindData.FileName = item.FileName;
}

int32_t TDIRArray::FindFirst(std::string_view path, int32_t attr, int32_t start_dir,
                             TSearchRec& rec) {
  // The bits of 0x1E that the caller did not ask for: attr 0x10 gives 0x0E, and an item with any
  // of those bits is passed over.
  rec.ExcludeAttr = (attr & 0x1E) ^ 0x1E;
  rec.FindHandle = -1;
  std::string dir_part, mask;
  int32_t folder = start_dir;
  if (SplitPath(path, dir_part, mask)) {
    folder = ResolvePath(dir_part, start_dir);
  } else {
    mask.assign(path);
    if (!mask.empty() && IsSeparator(mask.front())) {
      folder = -1;
      mask.erase(0, 1);
    }
  }
  if (folder < -1) return -2;
  auto search = std::make_unique<Search>();
  for (int32_t number : Children(folder)) {
    const TDIRItem& item = items_[static_cast<size_t>(number)];
    if ((item.Attributes & rec.ExcludeAttr) == 0 && MatchFileMask(item.FileName, mask, true)) {
      search->hits.push_back(number);
    }
  }
  if (search->hits.empty()) return -5;
  Fill(search->hits[0], rec);
  search->next = 1;
  // The handle is a position in searches_, so a closed slot is reused in place; erasing it would
  // shift the handles behind it.
  auto free_slot = std::find(searches_.begin(), searches_.end(), nullptr);
  if (free_slot == searches_.end()) {
    searches_.push_back(std::move(search));
    rec.FindHandle = static_cast<int32_t>(searches_.size() - 1);
  } else {
    *free_slot = std::move(search);
    rec.FindHandle = static_cast<int32_t>(free_slot - searches_.begin());
  }
  return 0;
}

int32_t TDIRArray::FindNext(TSearchRec& rec) {
  if (rec.FindHandle < 0 || rec.FindHandle >= static_cast<int32_t>(searches_.size())) return -5;
  Search* search = searches_[static_cast<size_t>(rec.FindHandle)].get();
  if (search == nullptr) return -4;
  // Items deleted since the search began are passed over.
  while (search->next < search->hits.size()) {
    const int32_t number = search->hits[search->next++];
    if (number < Count() && items_[static_cast<size_t>(number)].Deleted == 0) {
      Fill(number, rec);
      return 0;
    }
  }
  return -5;
}

void TDIRArray::FindClose(TSearchRec& rec) {
  if (rec.FindHandle >= 0 && rec.FindHandle < static_cast<int32_t>(searches_.size())) {
    searches_[static_cast<size_t>(rec.FindHandle)].reset();
  }
  // Makes a second close of the same record do nothing.
  rec.FindHandle = -1;
}

}  // namespace vl
