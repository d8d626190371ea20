// TIndexArray: one in-memory index of a table: the physical record numbers
// 0 .. n-1 in key order, as an order-statistics tree, so that adding,
// changing and deleting a record cost O(log n) compares and moves instead of
// shifting a flat array, and a record's position is found without a search.
// The flat array of the .idx file comes out of CopyTo and goes in through
// Assign.
//
// Order: CompareIndexKeys under the index header (no flags); records whose
// keys are level stand in record-id order after Sort and after every change.
// Arrays taken over by Assign keep their own order among level keys.
//
// Records are read through TIndexRecords, which the data manager provides
// over its record cache.
//
// Ownership: the data manager owns one per index. The layout, header and
// records named by a TIndexOrder must outlive the call they are passed to.
// Thread use: none; under the data manager's lock.
//
// Invariants (while Sorted()):
//   1. Every record number 0 .. Count()-1 is in the tree exactly once: the
//      node of record r is nodes_[r]. After a sort or a load the tree waits
//      to be built from the flat order until something first needs it
//      (opening a table loads every index; a statement reads few of them,
//      and a position, a step from the ends or a search needs no tree).
//   2. In-order traversal gives the records in key order; each node's size
//      is 1 + the sizes of its children.
//   3. Each node's priority is at most its parent's (a treap), which keeps
//      the expected depth logarithmic. A sort or a load builds the tree of
//      least height, with priorities that fit that shape (BuildFromSorted).
// While not Sorted() the contents mean nothing; Sort rebuilds them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/index_header.h"
#include "engine/record_layout.h"

namespace vl {

// The records an index orders.
class TIndexRecords {
 public:
  virtual ~TIndexRecords() = default;
  // The number of records of the table.
  virtual int32_t IndexRecordCount() = 0;
  // The plain record image of record rec_no (0 <= rec_no < count). The
  // pointer must stay valid until two further calls: the last two records
  // fetched are compared with each other.
  virtual const uint8_t* IndexRecord(int32_t rec_no) = 0;
  // Where record rec_no stands when it can be told without loading or
  // copying anything, else null: only a hint for prefetching, never read.
  virtual const uint8_t* PeekIndexRecord(int32_t /*rec_no*/) const { return nullptr; }
  // Copies records first .. first + count - 1 into out, one after another,
  // record_size bytes each. The default fetches them one by one; a table
  // reads the whole run at once.
  virtual void CopyIndexRecords(int32_t first, int32_t count, uint8_t* out, size_t record_size);
};

// Every record of a table copied out once, in record order, for the sort
// that compares records (keys too large for memory): it compares each
// record about log2(n) times, and a record cache that holds a few pages
// would load and decipher a page for most of those reads.
// The copies are plain images (an encrypted table's too), wiped when freed.
class TRecordImages final : public TIndexRecords {
 public:
  // Copies the image of every record of records (RecordSize() bytes each).
  TRecordImages(TIndexRecords& records, const TRecordLayout& layout);
  ~TRecordImages() override;
  TRecordImages(const TRecordImages&) = delete;
  TRecordImages& operator=(const TRecordImages&) = delete;

  // Whether copying count records of record_size bytes is worth its memory
  // (more than one record, at most kMaxBytes in all).
  static bool Worthwhile(int64_t count, int32_t record_size);
  static constexpr int64_t kMaxBytes = int64_t{256} << 20;

  int32_t IndexRecordCount() override { return count_; }
  const uint8_t* IndexRecord(int32_t rec_no) override {
    return bytes_.data() + static_cast<size_t>(rec_no) * record_size_;
  }
  const uint8_t* PeekIndexRecord(int32_t rec_no) const override {
    return bytes_.data() + static_cast<size_t>(rec_no) * record_size_;
  }

 private:
  int32_t count_;
  size_t record_size_;
  std::vector<uint8_t> bytes_;
};

// Calls visit with the image of every record of records in record order,
// read in runs (the images are valid during the call only, and wiped
// afterwards).
void ForEachIndexRecord(TIndexRecords& records, const TRecordLayout& layout,
                        const std::function<void(const uint8_t*)>& visit);

// The keys of one index's records, computed once each
// (engine/index_sort_key.h) as the records are added in record order, for a
// sort that compares bytes instead of reaching two records and asking the
// collator for every compare. Each key keeps its first eight bytes beside
// its record number, so that most compares read nothing else. The keys are
// wiped when dropped.
class TIndexSortKeys {
 public:
  // max_key_bytes bounds the memory of the keys.
  TIndexSortKeys(const TRecordLayout& layout, const IndexHeaderType& header,
                 size_t max_key_bytes);
  ~TIndexSortKeys();
  TIndexSortKeys(const TIndexSortKeys&) = delete;
  TIndexSortKeys& operator=(const TIndexSortKeys&) = delete;

  // Adds the key of the next record (record number: the count added so
  // far). False, and every key dropped, once the keys outgrow their bound.
  bool Add(const uint8_t* record);
  bool GivenUp() const { return given_up_; }
  // The record numbers in key order; level keys by record id (unsigned),
  // then by record number, which is the order of a stable sort on the
  // records. Drops the keys.
  std::vector<int32_t> Sort();

 private:
  struct KeyedRecord {
    uint64_t head;    // the key's first eight bytes, big-endian, zero-padded
    uint32_t offset;  // of the key in keys_
    uint32_t length;
    uint32_t id;
    int32_t rec_no;
  };
  void Drop();

  const TRecordLayout& layout_;
  const IndexHeaderType& header_;
  size_t max_key_bytes_;
  bool given_up_ = false;
  std::string keys_;
  std::vector<KeyedRecord> keyed_;
};

// What an index compares: its header over a layout, the records behind it.
struct TIndexOrder {
  const TRecordLayout& layout;
  const IndexHeaderType& header;
  TIndexRecords& records;

  // Asks for the parts of record rec_no that a compare reads first (its
  // null bits and its first key field), when the records can tell where it
  // stands.
  void Prefetch(int32_t rec_no) const;
  // CompareIndexKeys without flags.
  int CompareKeys(const uint8_t* key, const uint8_t* record) const;
  // CompareKeys, then the record ids (unsigned): the order the tree keeps.
  int Compare(const uint8_t* key, const uint8_t* record) const;
};

// Where an updated record stood and stands in an index.
struct TIndexMove {
  int32_t old_position;
  int32_t new_position;
  // The position as an insertion point counted before the move, which is
  // how a visible-record list mirrors it (TtvIntArray::MoveItem(old, G)):
  // the new position, plus one when the record moved towards the end.
  int32_t InsertionPoint() const {
    return new_position > old_position ? new_position + 1 : new_position;
  }
};

class TIndexArray {
 public:
  TIndexArray() = default;
  TIndexArray(const TIndexArray&) = delete;
  TIndexArray& operator=(const TIndexArray&) = delete;
  TIndexArray(TIndexArray&&) noexcept = default;
  TIndexArray& operator=(TIndexArray&&) noexcept = default;

  // False: the index must be sorted before use (the data manager's
  // IndexSorted entry).
  bool Sorted() const { return sorted_; }
  void MarkUnsorted() {
    sorted_ = false;
    ChangeAll();
    if (tree_due_) {
      // The contents mean nothing now; only the count is kept.
      tree_due_ = false;
      nodes_.resize(flat_.size());
    }
    DropFlatOrder();
  }
  int32_t Count() const {
    return static_cast<int32_t>(tree_due_ ? flat_.size() : nodes_.size());
  }
  // Reading by position costs one array access (from a sort or a load
  // until the first change), not a walk of the tree.
  bool DirectPositions() const { return flat_valid_; }

  // Orders all records of order.records: each record's key is computed once
  // (engine/index_sort_key.h) and the keys sorted; when the keys would not
  // fit in memory, a merge sort compares the records themselves. Either
  // way O(n log n) compares, no recursion. pass_done, when given, hears the
  // share of the work done (0..1) after each stage.
  // max_key_bytes bounds the memory of the keys (tests lower it to reach
  // the compare on the records).
  static constexpr size_t kMaxSortKeyBytes = size_t{256} << 20;
  void Sort(const TIndexOrder& order, const std::function<void(double)>& pass_done = {},
            size_t max_key_bytes = kMaxSortKeyBytes);
  // Orders the records by keys gathered for every record of the table.
  void SortOnKeys(TIndexSortKeys& keys);

  // Takes over a stored array. False (and not Sorted()) unless it holds
  // every number 0 .. entries.size()-1 exactly once.
  bool Assign(std::span<const int32_t> entries);
  // The records in index order, into out (Count() entries).
  void CopyTo(std::span<int32_t> out) const;
  std::vector<int32_t> ToVector() const;
  // The records at positions first .. first + out.size() - 1 into out (all
  // inside the array).
  void CopyRangeTo(int32_t first, std::span<int32_t> out) const;
  // True when each record's key is level with or after the one before it.
  bool IsInKeyOrder(const TIndexOrder& order) const;
  // True when some record's key is level with the one before it: a sorted
  // array that would be a unique index holds a duplicate.
  bool HasEqualNeighbours(const TIndexOrder& order) const;

  // The positions whose record may differ from the array as the .idx file
  // last stored it (engine/index_file.h), as [lo, hi): empty when lo >= hi.
  // Every change widens it; a change of the count, a sort or a load makes
  // it the whole array; MarkStored empties it once the file holds Count()
  // entries equal to this order.
  struct TChangedRange {
    int32_t lo;
    int32_t hi;
  };
  TChangedRange Changed() const { return changed_; }
  // Whether the file's copy differs only inside a range of this count (no
  // record added or deleted since it was stored).
  bool ChangedWithinCount() const { return changed_.hi <= Count(); }
  void MarkStored() { changed_ = {INT32_MAX, 0}; }

  // The levels of the tree (0 when empty): the shape's cost for every
  // search and step.
  int32_t Height() const;

  // The record at a position, 0 <= position < Count().
  int32_t At(int32_t position) const;
  // The position of a record, or -1 when rec_no is not in the index.
  int32_t PositionOf(int32_t rec_no) const;
  // Stepping in key order: the first and last records, the record after and
  // before rec_no; -1 past either end.
  int32_t First() const;
  int32_t Last() const;
  int32_t Next(int32_t rec_no) const;
  int32_t Prior(int32_t rec_no) const;

  // Record upkeep, in the order the data manager changes records:
  // Add the new record rec_no == Count() whose image is buffer; returns its
  // position.
  int32_t Add(const TIndexOrder& order, int32_t rec_no, const uint8_t* buffer);
  // Record rec_no changes from old_record to new_buffer (the records behind
  // order still hold the old image).
  // Without with_position the move's positions are -1 (no walks to the
  // root).
  TIndexMove Update(const TIndexOrder& order, int32_t rec_no, const uint8_t* new_buffer,
                    const uint8_t* old_record, bool with_position = true);
  // Deletes rec_no; the last record (Count() - 1) takes its number. Returns
  // the position the last record had before the removal (0 when rec_no is
  // the last; -1 without with_position, which spares the walk to the root).
  // A record number outside the index raises "TQuorDataManager.
  // tvDeleteRecord - invalid record Number, recPos = <rec_no>".
  int32_t Delete(int32_t rec_no, bool with_position = true);

  // Searches with a key compare: cmp(rec_no) is the sign of the key against
  // that record (negative: the key sorts before it). The order must agree
  // with the index's own. LowerBound: the first position whose record is
  // not before the key; UpperBound: the first whose record is after it.
  template <class KeyCompare>
  int32_t LowerBound(KeyCompare cmp) const;
  template <class KeyCompare>
  int32_t UpperBound(KeyCompare cmp) const;
  // The insertion point of a key buffer: the first position whose record
  // compares level with or after it (CompareIndexKeys without flags).
  int32_t FindInsertPosition(const TIndexOrder& order, const uint8_t* key) const;

 private:
  struct Node {
    int32_t left = -1;
    int32_t right = -1;
    int32_t parent = -1;
    int32_t size = 0;  // 0: not in the tree
    uint32_t priority = 0;
  };

  int32_t SizeOf(int32_t node) const { return node < 0 ? 0 : nodes_[node].size; }
  // The nodes lie in record order, not in tree order: a descent asks for
  // both children while it compares with the record of a node, so that its
  // next step does not wait for memory.
  void PrefetchChildren(int32_t node) const {
    if (nodes_[node].left >= 0) __builtin_prefetch(&nodes_[nodes_[node].left]);
    if (nodes_[node].right >= 0) __builtin_prefetch(&nodes_[nodes_[node].right]);
  }
  // Both children and their records, for a descent that compares records.
  void PrefetchChildren(const TIndexOrder& order, int32_t node) const {
    PrefetchChildren(node);
    if (nodes_[node].left >= 0) order.Prefetch(nodes_[node].left);
    if (nodes_[node].right >= 0) order.Prefetch(nodes_[node].right);
  }
  void Resize(int32_t node) {
    nodes_[node].size = 1 + SizeOf(nodes_[node].left) + SizeOf(nodes_[node].right);
  }
  uint32_t NextPriority();
  // A random priority for a node over `size` (>= 1) records of a built
  // tree.
  uint32_t BandPriority(int32_t size);
  void RotateUp(int32_t node);
  int32_t Insert(const TIndexOrder& order, int32_t node, const uint8_t* key);
  void Remove(int32_t node);
  void MoveNode(int32_t from, int32_t to);
  void SortOnRecords(const TIndexOrder& order, int32_t n, std::vector<int32_t>& items,
                     const std::function<void(double)>& pass_done);
  // Takes the order as the flat copy; the tree is built from it when first
  // needed (NeedTree).
  void BuildFromSorted(std::span<const int32_t> entries);
  void NeedTree() const {
    // The arrays are never const objects: the tree is a cache of flat_.
    if (tree_due_) const_cast<TIndexArray*>(this)->BuildTree();
  }
  void BuildTree();
  void CheckRecord(int32_t rec_no, const char* what) const;
  // The first change after a sort or a load ends the flat copy (the tree
  // is built from it first).
  void ChangeAll() { changed_ = {0, INT32_MAX}; }
  void ChangePositions(int32_t a, int32_t b) {
    changed_.lo = std::min({changed_.lo, a, b});
    changed_.hi = std::max({changed_.hi, a + 1, b + 1});
  }
  void DropFlatOrder() {
    if (!flat_valid_) return;
    NeedTree();
    flat_valid_ = false;
    std::vector<int32_t>().swap(flat_);
  }

  std::vector<Node> nodes_;
  int32_t root_ = -1;
  bool sorted_ = false;
  // The records in key order as the last sort or load gave them, while no
  // change has moved one since: saving and stepping by position then read
  // it instead of walking the tree.
  std::vector<int32_t> flat_;
  bool flat_valid_ = false;
  // The tree is still to be built from flat_ (flat_valid_ holds then).
  bool tree_due_ = false;
  TChangedRange changed_{0, INT32_MAX};
  uint32_t random_ = 0x9E3779B9u;
};

template <class KeyCompare>
int32_t TIndexArray::LowerBound(KeyCompare cmp) const {
  if (flat_valid_) {
    const auto it = std::partition_point(flat_.begin(), flat_.end(),
                                         [&cmp](int32_t rec_no) { return cmp(rec_no) > 0; });
    return static_cast<int32_t>(it - flat_.begin());
  }
  int32_t result = Count(), before = 0;
  for (int32_t node = root_; node >= 0;) {
    PrefetchChildren(node);
    if (cmp(node) <= 0) {
      result = before + SizeOf(nodes_[node].left);
      node = nodes_[node].left;
    } else {
      before += SizeOf(nodes_[node].left) + 1;
      node = nodes_[node].right;
    }
  }
  return result;
}

template <class KeyCompare>
int32_t TIndexArray::UpperBound(KeyCompare cmp) const {
  if (flat_valid_) {
    const auto it = std::partition_point(flat_.begin(), flat_.end(),
                                         [&cmp](int32_t rec_no) { return cmp(rec_no) >= 0; });
    return static_cast<int32_t>(it - flat_.begin());
  }
  int32_t result = Count(), before = 0;
  for (int32_t node = root_; node >= 0;) {
    PrefetchChildren(node);
    if (cmp(node) < 0) {
      result = before + SizeOf(nodes_[node].left);
      node = nodes_[node].left;
    } else {
      before += SizeOf(nodes_[node].left) + 1;
      node = nodes_[node].right;
    }
  }
  return result;
}

}  // namespace vl
