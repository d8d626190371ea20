// TDIRArray: the directory of a single-file store in memory: every item in
// item-number order (deleted ones included, so numbers stay stable), a name
// index and a parent index over the live items, and the open searches.
// Paths, masks and searches are answered here; store/dir_manager.h keeps the
// pages on disk in step with it.
//
// Names compare with the case-insensitive collating compare
// (CollateStrIComp); the name index is sorted by it, the parent index by
// ParentID. Paths accept "\" and "/" as separators.
//
// Invariants:
//   1. The name index and the parent index hold exactly the live items.
//   2. Every live item's parent is -1 or a live folder, and following
//      parents from any item reaches -1 (the caller checks loaded items
//      with ParentsSound before trusting them; RenameItem never moves a
//      folder under itself).
//
// Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/dir_item.h"
#include "store/integer_array.h"

namespace vl {

class TDIRArray {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  int32_t LiveCount() const { return name_index_.Count(); }
  void Clear();

  void AppendItem(const TDIRItem& item);
  // Raises "TDIRArray.UpdateItem - invalid itemNo = <n>" for a bad number.
  void UpdateItem(const TDIRItem& item, int32_t index);
  // Raises "TDIRArray.ReadItem - invalid itemNo = <n>" for a bad number.
  const TDIRItem& ReadItem(int32_t index) const;

  // Item number of path from start_dir: -1 the root, -2 invalid, -3 not
  // found.
  int32_t ResolvePath(std::string_view path, int32_t start_dir) const;
  // "\" + name for each item from the root down; "\" for a bad number.
  std::string GetFullPath(int32_t index) const;
  // True when item lies inside folder (or is it).
  bool IsInside(int32_t item, int32_t folder) const;
  // The live items whose parent is folder, in parent-index order.
  std::vector<int32_t> Children(int32_t folder) const;

  // Searches: 0 found, -2 the folder does not resolve, -4 a closed search,
  // -5 nothing (more) found. A failed FindFirst leaves no search open.
  int32_t FindFirst(std::string_view path, int32_t attr, int32_t start_dir, TSearchRec& rec);
  int32_t FindNext(TSearchRec& rec);
  void FindClose(TSearchRec& rec);

  // False when some live item's parent is not a live folder or the parents
  // form a cycle; with drop set, such items are marked deleted in memory
  // instead (for a tolerant open), and their numbers are returned in
  // dropped.
  bool ParentsSound(bool drop, std::vector<int32_t>* dropped);

 private:
  struct Search {
    std::vector<int32_t> hits;
    size_t next = 0;
  };

  int CompareName(int32_t a, std::string_view name) const;
  // Insert position of an item in an index.
  int32_t InsertPosition(const TDIRItem& item, bool by_name) const;
  // Position of index in an index, or -1.
  int32_t Locate(const TDIRItem& item, int32_t index, bool by_name) const;
  int32_t FirstChildPosition(int32_t parent) const;
  int32_t FindChild(int32_t parent, std::string_view name) const;
  void Fill(int32_t index, TSearchRec& rec) const;

  std::vector<TDIRItem> items_;
  TIntegerArray name_index_{0, 10, 100};
  TIntegerArray parent_index_{0, 10, 100};
  std::vector<std::unique_ptr<Search>> searches_;
};

// Splits path at its last separator that is not its final character:
// dir_part everything before it ("\" when it is the first character), name
// everything after it without a final separator. False without one.
bool SplitPath(std::string_view path, std::string& dir_part, std::string& name);
// "*" and "*.*" match everything; "?" one byte; "*" any run; other bytes
// match when equal (ASCII letters without case when case_insensitive).
bool MatchFileMask(std::string_view name, std::string_view mask, bool case_insensitive);

}  // namespace vl
