/*
 * Keeps a vector of 32-bit integers beside a step counter that tracks the reported capacity.
 * Growth goes through SetCount, while Delete shrinks the array itself; both give the counter the
 * old and new counts before the vector changes, because the old count is read from the vector.
 */
#include "store/integer_array.h"

#include <algorithm>
#include <functional>
#include <string>

#include "platform/exception.h"

namespace vl {

TIntegerArray::TIntegerArray(int32_t count, int32_t step, int32_t max_step)
    : steps_(step, max_step) {
  SetCount(count);
}

size_t TIntegerArray::Checked(int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw EInternalError("TIntegerArray - index " + std::to_string(index) +
                         " out of range, count = " + std::to_string(Count()));
  }
  return static_cast<size_t>(index);
}

void TIntegerArray::SetCount(int32_t n) {
  if (n < 0) throw EInternalError("TIntegerArray.SetCount - negative count");
  steps_.Resize(Count(), n);
  items_.resize(static_cast<size_t>(n), 0);
  if (n == 0) items_.shrink_to_fit();
}

void TIntegerArray::Add(int32_t value) {
  SetCount(Count() + 1);
  items_.back() = value;
}

void TIntegerArray::Insert(int32_t index, int32_t value) {
  if (index < 0) throw EInternalError("TIntegerArray.Insert - negative index");
  if (index >= Count()) {
    Add(value);
    return;
  }
  // The new last entry is spare, so the entries from index on shift one place into it; going
  // backwards keeps the overlapping ranges from overwriting values not yet moved.
  SetCount(Count() + 1);
  std::move_backward(items_.begin() + index, items_.end() - 1, items_.end());
  items_[static_cast<size_t>(index)] = value;
}

void TIntegerArray::Delete(int32_t index) {
  Checked(index);
  steps_.Resize(Count(), Count() - 1);
  items_.erase(items_.begin() + index);
}

void TIntegerArray::MoveItem(int32_t from, int32_t to) {
  Checked(from);
  if (to < 0 || to > Count()) {
    throw EInternalError("TIntegerArray.MoveItem - insert position out of range");
  }
  auto at = items_.begin();
  if (to == from + 1 || to == from - 1) {
    // With to equal to Count the entry is already last, so nothing moves.
    if (to < Count()) std::swap(items_[from], items_[to]);
  } else if (to > from + 1) {
    // With from 1 and to 4, a b c d e becomes a c d b e.
    std::rotate(at + from, at + from + 1, at + to);
  } else if (to < from - 1) {
    std::rotate(at + to, at + from, at + from + 1);
  }
}

void TIntegerArray::Sort(bool ascending) {
  if (ascending) {
    std::sort(items_.begin(), items_.end());
  } else {
    std::sort(items_.begin(), items_.end(), std::greater<int32_t>());
  }
}

}  // namespace vl
