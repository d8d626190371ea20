// TVisibleList: the visible-record list of a dataset when it is not simply
// its current index: physical record numbers in visible order.
//
// A list is built whole (Assign) and then mostly only read, row after row:
// it starts as a flat array sized to its own records, so reading the record
// at a position costs one array access; the position of a record is found
// by a scan the first time and in a sorted copy made at the second. The
// first change (Insert, Erase, Renumber) turns it into an order-statistics
// tree (a treap ordered by position, one node per physical record number),
// so that the position of a record, the record at a position, an insertion
// and an erasure each cost O(log n), and a record that takes another number
// (the last record filling a deleted one's place) is renumbered without a
// search.
//
// Ownership: owned by its dataset. Thread use: none; under the session lock.
//
// Invariants:
//   1. A record number is in the list at most once.
//   2. Flat (flat_): flat_records_ is the list in visible order; nodes_ is
//      empty; flat_positions_ is empty or holds (record, position) of every
//      entry, sorted by record.
//   3. Tree (!flat_): a record's node is nodes_[r]; in-order traversal gives
//      the records in visible order; each node's size is 1 + the sizes of
//      its children; each node's priority is at most its parent's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vl {

class TVisibleList {
 public:
  int32_t Count() const {
    if (flat_) return static_cast<int32_t>(flat_records_.size());
    return root_ < 0 ? 0 : nodes_[static_cast<size_t>(root_)].size;
  }
  void Clear();
  // The list becomes records (in this order; each number at most once,
  // none negative), held flat. O(n).
  void Assign(std::span<const int32_t> records);
  std::vector<int32_t> ToVector() const;

  // The record at a position, 0 <= position < Count().
  int32_t At(int32_t position) const;
  // The position of a record, -1 when it is not in the list.
  int32_t PositionOf(int32_t rec_no) const;
  bool Contains(int32_t rec_no) const { return PositionOf(rec_no) >= 0; }
  // Inserts a record that is not in the list at position (0 .. Count()).
  void Insert(int32_t position, int32_t rec_no);
  // Removes the record at a position and returns it.
  int32_t Erase(int32_t position);
  // Record `from` (in the list) takes the number `to` (not in the list).
  void Renumber(int32_t from, int32_t to);
  // Changes with every change of the list (Clear, Assign, Insert, Erase,
  // Renumber): what a reader learnt of a position holds while it stays.
  uint64_t Generation() const { return generation_; }

  // The first position whose record is not before the key: cmp(rec_no) is
  // the sign of the key against that record; the list must be in an order
  // that agrees with cmp.
  template <class KeyCompare>
  int32_t LowerBound(KeyCompare cmp) const;
  // The first position whose record is after the key.
  template <class KeyCompare>
  int32_t UpperBound(KeyCompare cmp) const;

 private:
  struct Node {
    int32_t left = -1;
    int32_t right = -1;
    int32_t parent = -1;
    int32_t size = 0;  // 0: not in the list
    uint32_t priority = 0;
  };
  int32_t SizeOf(int32_t node) const { return node < 0 ? 0 : nodes_[static_cast<size_t>(node)].size; }
  Node& N(int32_t node) { return nodes_[static_cast<size_t>(node)]; }
  const Node& N(int32_t node) const { return nodes_[static_cast<size_t>(node)]; }
  void Resize(int32_t node) { N(node).size = 1 + SizeOf(N(node).left) + SizeOf(N(node).right); }
  void Reserve(int32_t rec_no);
  // The flat list becomes the tree, before its first change.
  void MakeTree();
  void BuildTree(std::span<const int32_t> records);
  uint32_t NextPriority();
  void RotateUp(int32_t node);
  int32_t NodeAt(int32_t position) const;

  bool flat_ = true;
  std::vector<int32_t> flat_records_;
  mutable std::vector<std::pair<int32_t, int32_t>> flat_positions_;
  mutable bool flat_scanned_ = false;  // one PositionOf was answered by a scan
  std::vector<Node> nodes_;
  int32_t root_ = -1;
  uint32_t random_ = 0x2545F491u;
  uint64_t generation_ = 0;
};

template <class KeyCompare>
int32_t TVisibleList::LowerBound(KeyCompare cmp) const {
  if (flat_) {
    return static_cast<int32_t>(
        std::partition_point(flat_records_.begin(), flat_records_.end(),
                             [&](int32_t rec_no) { return cmp(rec_no) > 0; }) -
        flat_records_.begin());
  }
  int32_t result = Count(), before = 0;
  for (int32_t node = root_; node >= 0;) {
    if (cmp(node) <= 0) {
      result = before + SizeOf(N(node).left);
      node = N(node).left;
    } else {
      before += SizeOf(N(node).left) + 1;
      node = N(node).right;
    }
  }
  return result;
}

template <class KeyCompare>
int32_t TVisibleList::UpperBound(KeyCompare cmp) const {
  if (flat_) {
    return static_cast<int32_t>(
        std::partition_point(flat_records_.begin(), flat_records_.end(),
                             [&](int32_t rec_no) { return cmp(rec_no) >= 0; }) -
        flat_records_.begin());
  }
  int32_t result = Count(), before = 0;
  for (int32_t node = root_; node >= 0;) {
    if (cmp(node) < 0) {
      result = before + SizeOf(N(node).left);
      node = N(node).left;
    } else {
      before += SizeOf(N(node).left) + 1;
      node = N(node).right;
    }
  }
  return result;
}

}  // namespace vl
