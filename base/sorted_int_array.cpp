/*
 * Lookups are binary searches over the first count_ entries, and the order is kept by shifting the
 * tails of both arrays on insertion and deletion. Add and Delete find the index for a key and hand
 * over to InsertAt and DeleteAt. Storage is resized in ApplyRule alone, for both arrays alike; the
 * vectors may be longer than count_, so their size() must not serve as the entry count.
 */
#include "base/sorted_int_array.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/exception.h"

namespace vl {
namespace {

[[noreturn]] void RaiseBadIndex(const char* method, int32_t index, int32_t count) {
  throw EInternalError(std::string("TtvSortedIntArray.") + method +
                       " - index out of range, index = " + std::to_string(index) +
                       ", itemCount = " + std::to_string(count));
}

}  // namespace

TtvSortedIntArray::TtvSortedIntArray() : rule_(1000, 1000, 10000) {}

void TtvSortedIntArray::ApplyRule(int32_t count) {
  // The rule compares the old count with the new one, so count_ changes only at the end.
  const TGrowthRule::TResize action = rule_.Apply(count_, count);
  ResizeStorage(keys_, action, rule_.Capacity());
  ResizeStorage(values_, action, rule_.Capacity());
  count_ = count;
}

int32_t TtvSortedIntArray::FindPosition(int32_t key) const {
  const auto end = keys_.begin() + count_;
  return static_cast<int32_t>(std::lower_bound(keys_.begin(), end, key) - keys_.begin());
}

int32_t TtvSortedIntArray::IndexOf(int32_t key) const {
  const int32_t position = FindPosition(key);
  if (position < count_ && keys_[static_cast<size_t>(position)] == key) return position;
  return -1;
}

// A stored value may itself be -1; IndexOf tells that case from an absent key.
int32_t TtvSortedIntArray::GetValue(int32_t key) const {
  const int32_t index = IndexOf(key);
  return index < 0 ? -1 : values_[static_cast<size_t>(index)];
}

void TtvSortedIntArray::InsertAt(int32_t index, int32_t key, int32_t value) {
  if (index < 0) RaiseBadIndex("InsertAt", index, count_);
  if (count_ == std::numeric_limits<int32_t>::max()) RaiseBadIndex("InsertAt", count_, count_);
  index = std::min(index, count_);
  const bool after_previous = index == 0 || keys_[static_cast<size_t>(index - 1)] < key;
  const bool before_next = index == count_ || key < keys_[static_cast<size_t>(index)];
  // Both comparisons are strict, so an equal neighbour is refused too. Testing before ApplyRule
  // leaves the map unchanged on refusal.
  if (!after_previous || !before_next) {
    throw EInternalError("TtvSortedIntArray.InsertAt - key out of order, key = " +
                         std::to_string(key) + ", index = " + std::to_string(index) + "!");
  }
  ApplyRule(count_ + 1);
  const auto shift = [&](std::vector<int32_t>& items, int32_t item) {
    const auto at = items.begin() + index;
    // count_ is already the new count, and source and target overlap, so copying starts at the
    // back. Inserting 15 at index 1 of 10, 20, 30 moves entries 1 and 2 to 2 and 3.
    std::copy_backward(at, items.begin() + (count_ - 1), items.begin() + count_);
    *at = item;
  };
  shift(keys_, key);
  shift(values_, value);
}

void TtvSortedIntArray::Add(int32_t key, int32_t value) {
  const int32_t position = FindPosition(key);
  if (position < count_ && keys_[static_cast<size_t>(position)] == key) {
    throw Exception("TtvSortedIntArray.Add - duplicate key, key = " + std::to_string(key) +
                    ", itemCount = " + std::to_string(count_) + "!");
  }
  InsertAt(position, key, value);
}

void TtvSortedIntArray::DeleteAt(int32_t index) {
  if (index < 0 || index >= count_) RaiseBadIndex("DeleteAt", index, count_);
  const auto shift = [&](std::vector<int32_t>& items) {
    std::copy(items.begin() + index + 1, items.begin() + count_, items.begin() + index);
  };
  shift(keys_);
  shift(values_);
  // The vacated last slot keeps its old number, which lookups ignore because they stop at count_.
  --count_;
}

void TtvSortedIntArray::Delete(int32_t key) {
  if (count_ == 0) throw Exception("TtvSortedIntArray.Delete - no elements in array!");
  const int32_t index = IndexOf(key);
  if (index < 0) {
    throw Exception("TtvSortedIntArray.Delete - element not found, key = " + std::to_string(key) +
                    ", itemCount = " + std::to_string(count_) + "!");
  }
  DeleteAt(index);
}

void TtvSortedIntArray::SetCount(int32_t count) {
  // A prefix of ascending keys still ascends, so a cut needs no look at the keys.
  if (count < 0 || count > count_) RaiseBadIndex("SetCount", count, count_);
  ApplyRule(count);
}

}  // namespace vl
