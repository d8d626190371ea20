/*
 * Keeps a list of 32-bit integers in a vector whose size is the allocation, so just the first
 * count_ entries are valid. Appends, inserts and assignments reach SetCount, which asks the growth
 * rule for a decision and applies it to the storage before the new count takes effect. Delete and
 * MoveItem bypass the rule and shift entries in place. Bad indexes and counts leave through
 * RaiseBadIndex before the array is changed.
 */
#include "base/int_array.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "platform/exception.h"

namespace vl {

TtvIntArray::TtvIntArray(int32_t count, int32_t step, int32_t max_step)
    : rule_(step, step, max_step) {
  SetCount(count);
}

TtvIntArray::TtvIntArray(TtvIntArray&& other) noexcept
    : rule_(other.rule_),
      count_(std::exchange(other.count_, 0)),
      storage_(std::move(other.storage_)) {
  other.storage_.clear();
  // Brings the source's capacity to 0 to match its emptied storage. rule_ was copied before this,
  // so the new array keeps the capacity that describes the storage it took.
  other.rule_.Apply(0, 0);
}

TtvIntArray& TtvIntArray::operator=(TtvIntArray&& other) noexcept {
  if (this != &other) {
    rule_ = other.rule_;
    count_ = std::exchange(other.count_, 0);
    storage_ = std::move(other.storage_);
    other.storage_.clear();
    other.rule_.Apply(0, 0);
  }
  return *this;
}

void TtvIntArray::RaiseBadIndex(const char* method, int32_t index) const {
  throw EInternalError(std::string("TtvIntArray.") + method + " - index out of range, index = " +
                       std::to_string(index) + ", itemCount = " + std::to_string(count_));
}

int32_t TtvIntArray::operator[](int32_t index) const {
  if (index < 0 || index >= count_) RaiseBadIndex("Items", index);
  return storage_[static_cast<size_t>(index)];
}

int32_t& TtvIntArray::operator[](int32_t index) {
  if (index < 0 || index >= count_) RaiseBadIndex("Items", index);
  return storage_[static_cast<size_t>(index)];
}

void TtvIntArray::SetCount(int32_t count) {
  if (count < 0) RaiseBadIndex("SetCount", count);
  // Apply compares the old count with the new one, so count_ must change last. With GrowStep 4,
  // MaxStep 100 and capacity 0, a first Append doubles the step to 8 and sets capacity 8; the next
  // seven leave the storage alone.
  const TGrowthRule::TResize action = rule_.Apply(count_, count);
  ResizeStorage(storage_, action, rule_.Capacity());
  count_ = count;
}

void TtvIntArray::Assign(const TtvIntArray& other) {
  if (this == &other) return;
  SetCount(other.count_);
  std::copy_n(other.storage_.begin(), other.count_, storage_.begin());
}

void TtvIntArray::Append(int32_t value) {
  if (count_ == std::numeric_limits<int32_t>::max()) RaiseBadIndex("Append", count_);
  SetCount(count_ + 1);
  storage_[static_cast<size_t>(count_ - 1)] = value;
}

void TtvIntArray::Insert(int32_t index, int32_t value) {
  if (index < 0) RaiseBadIndex("Insert", index);
  if (index >= count_) {
    Append(value);
    return;
  }
  if (count_ == std::numeric_limits<int32_t>::max()) RaiseBadIndex("Insert", count_);
  SetCount(count_ + 1);
  // Taken after SetCount, because growth may reallocate and invalidate earlier iterators.
  const auto at = storage_.begin() + index;
  std::copy_backward(at, storage_.begin() + (count_ - 1), storage_.begin() + count_);
  *at = value;
}

void TtvIntArray::Delete(int32_t index) {
  if (index < 0 || index >= count_) RaiseBadIndex("Delete", index);
  // The vacated last slot keeps its old value, and capacity stays as it was.
  std::copy(storage_.begin() + index + 1, storage_.begin() + count_, storage_.begin() + index);
  --count_;
}

void TtvIntArray::MoveItem(int32_t from, int32_t to) {
  if (from < 0 || from >= count_) RaiseBadIndex("MoveItem", from);
  if (to < 0 || to > count_) RaiseBadIndex("MoveItem", to);
  if (from == to) return;
  const auto begin = storage_.begin();
  if (to == from + 1 || from == to + 1) {
    // The last entry "moved" before the end stays where it is.
    if (to == count_) return;
    std::swap(begin[from], begin[to]);
  } else if (from > to) {
    std::rotate(begin + to, begin + from, begin + from + 1);
  } else {
    // The entry at to does not move: with 5 6 7 8, from 0 and to 3 give 6 7 5 8, and to 4 gives 6
    // 7 8 5.
    std::rotate(begin + from, begin + from + 1, begin + to);
  }
}

void TtvIntArray::CopyTo(std::span<int32_t> buffer, int32_t start_index, int32_t count) const {
  if (count_ == 0) return;
  if (start_index < 0 || start_index > count_) RaiseBadIndex("CopyTo", start_index);
  // Subtracting keeps the test free of the overflow that start_index + count could cause.
  if (count < 0 || count > count_ - start_index || static_cast<size_t>(count) > buffer.size()) {
    RaiseBadIndex("CopyTo", count);
  }
  std::copy_n(storage_.begin() + start_index, count, buffer.begin());
}

bool TtvIntArray::Contains(int32_t value) const {
  return std::find(storage_.begin(), storage_.begin() + count_, value) != storage_.begin() + count_;
}

}  // namespace vl
