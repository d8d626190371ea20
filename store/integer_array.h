// TIntegerArray: the store's growable array of 32-bit integers (page numbers,
// item numbers, flags), with insert, delete, move and sort.
//
// Capacity follows TArraySteps (store/array_steps.h); storage grows
// geometrically whatever the step, so appends are amortised O(1).
// Pointers and references to entries are invalidated by any change of Count.
// An index outside the array is a programming error (EInternalError).
//
// Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "store/array_steps.h"

namespace vl {

class TIntegerArray {
 public:
  // Both steps start at `step`; the step never exceeds `max_step`.
  explicit TIntegerArray(int32_t count = 0, int32_t step = 10, int32_t max_step = 100);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  int32_t Capacity() const { return steps_.capacity; }
  int32_t GrowStep() const { return steps_.grow_step; }
  int32_t ShrinkStep() const { return steps_.shrink_step; }

  // New entries are 0.
  void SetCount(int32_t n);
  void Clear() { SetCount(0); }

  int32_t operator[](int32_t index) const { return items_[Checked(index)]; }
  int32_t& operator[](int32_t index) { return items_[Checked(index)]; }
  int32_t Last() const { return (*this)[Count() - 1]; }
  const int32_t* Data() const { return items_.data(); }
  int32_t* Data() { return items_.data(); }

  void Add(int32_t value);
  // Later entries move up; an index at or past the end appends.
  void Insert(int32_t index, int32_t value);
  // Later entries move down.
  void Delete(int32_t index);
  // `to` is an insert position taken while the entry is still in the list:
  // to = from +- 1 swaps the two entries; to > from + 1 leaves the entry at
  // to - 1; to < from - 1 leaves it at to.
  void MoveItem(int32_t from, int32_t to);
  void Sort(bool ascending);

  // A spare value for the user's own bookkeeping (the directory keeps a
  // search cursor here).
  int32_t Cursor = 0;

 private:
  size_t Checked(int32_t index) const;

  std::vector<int32_t> items_;
  TArraySteps steps_;
};

}  // namespace vl
