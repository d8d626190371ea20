// TSortedPtrArray<T>: a list of objects kept sorted by a 32-bit key, found by
// binary search. The store keys its page-map caches by first map page and its
// handle table by handle number with it.
//
// Ownership: the array owns what it stores (std::unique_ptr<T>); Delete and
// SetCount(0) destroy the objects. Pointers returned by Find stay valid until
// that entry is deleted; positions change with every Add and Delete.
// Capacity follows TArraySteps (store/array_steps.h).
// Thread use: one thread at a time.
//
// Invariants:
//   1. Keys are ascending (equal keys may repeat; Add keeps them together).
//   2. Keys and items are parallel: entry i is (Key(i), Item(i)).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/exception.h"
#include "store/array_steps.h"

namespace vl {

template <class T>
class TSortedPtrArray {
 public:
  explicit TSortedPtrArray(int32_t step = 10, int32_t max_step = 100) : steps_(step, max_step) {}

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  int32_t Capacity() const { return steps_.capacity; }
  int32_t Key(int32_t index) const { return entries_.at(Checked(index)).first; }
  T* Item(int32_t index) const { return entries_.at(Checked(index)).second.get(); }

  // Only shrinking is meaningful for owned objects: SetCount(0) empties the
  // array, a smaller n drops (and destroys) the entries from n on.
  void SetCount(int32_t n) {
    if (n < 0 || n > Count()) throw EInternalError("TSortedPtrArray.SetCount - bad count");
    steps_.Resize(Count(), n);
    entries_.resize(static_cast<size_t>(n));
    if (n == 0) entries_.shrink_to_fit();
  }
  void Clear() { SetCount(0); }

  // The position of an entry with this key, or where the key would be
  // inserted (0 .. Count).
  int32_t FindPosition(int32_t key) const {
    int32_t lo = 0;
    int32_t hi = Count();
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (entries_[static_cast<size_t>(mid)].first < key) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  int32_t IndexOf(int32_t key) const {
    int32_t pos = FindPosition(key);
    return pos < Count() && entries_[static_cast<size_t>(pos)].first == key ? pos : -1;
  }

  T* Find(int32_t key) const {
    int32_t pos = IndexOf(key);
    return pos < 0 ? nullptr : entries_[static_cast<size_t>(pos)].second.get();
  }

  // Inserts at the key's sorted place (after an equal key of a one-entry
  // list, before equal keys otherwise). Returns the stored object.
  T* Add(int32_t key, std::unique_ptr<T> item) {
    int32_t pos = FindPosition(key);
    if (Count() == 1 && entries_[0].first == key) pos = 1;
    steps_.Resize(Count(), Count() + 1);
    T* raw = item.get();
    entries_.insert(entries_.begin() + pos, Entry(key, std::move(item)));
    return raw;
  }

  // Removes and destroys the entry with this key.
  void Delete(int32_t key) {
    if (Count() == 0) throw Exception("TSortedPtrArray.Delete - no elements in array!");
    int32_t pos = IndexOf(key);
    if (pos < 0) {
      throw Exception("TSortedPtrArray.Delete - element not found, key = " + std::to_string(key) +
                      ", itemCount = " + std::to_string(Count()) + "!");
    }
    steps_.Resize(Count(), Count() - 1);
    entries_.erase(entries_.begin() + pos);
  }

  // 0, 1, 2 ... over the life of the array.
  int32_t NextKey() { return ++last_key_; }

 private:
  using Entry = std::pair<int32_t, std::unique_ptr<T>>;

  size_t Checked(int32_t index) const {
    if (index < 0 || index >= Count()) throw EInternalError("TSortedPtrArray - index out of range");
    return static_cast<size_t>(index);
  }

  std::vector<Entry> entries_;
  TArraySteps steps_;
  int32_t last_key_ = -1;
};

}  // namespace vl
