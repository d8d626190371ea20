// TtvSortedIntArray: a sorted map from 32-bit integer keys to 32-bit integer
// values, kept as two parallel arrays (the record cache's page map: page
// number -> cache slot). Grows by the shared rule of base/growth_rule.h with
// steps 1000, 1000 and MaxStep 10000; both arrays always have the same
// capacity.
//
// Ownership: owns its entries; neither copyable nor movable.
// Thread use: none; used under the lock of its owner.
//
// Invariants:
//   1. Keys()[0 .. Count()) ascend strictly: every key is unique.
//   2. Values()[i] belongs to Keys()[i].
//
// Failures: Add of a key that is present, and Delete of a key that is not,
// raise vl::Exception whatever the count; a bad index or an InsertAt that
// would break the order is a programming error and raises EInternalError.
//
// Pointer invalidation: spans from Keys() and Values() are invalidated by
// Add, InsertAt and SetCount when the storage grows or is cut; DeleteAt and
// Delete keep the storage but move entries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/growth_rule.h"

namespace vl {

class TtvSortedIntArray {
 public:
  TtvSortedIntArray();
  TtvSortedIntArray(const TtvSortedIntArray&) = delete;
  TtvSortedIntArray& operator=(const TtvSortedIntArray&) = delete;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return rule_.Capacity(); }
  int32_t GrowStep() const { return rule_.GrowStep(); }
  int32_t ShrinkStep() const { return rule_.ShrinkStep(); }
  int32_t MaxStep() const { return rule_.MaxStep(); }

  std::span<const int32_t> Keys() const { return {keys_.data(), static_cast<size_t>(count_)}; }
  std::span<const int32_t> Values() const { return {values_.data(), static_cast<size_t>(count_)}; }

  // The index of key when present, otherwise the index at which it would be
  // inserted (that of the first larger key; Count() when none).
  int32_t FindPosition(int32_t key) const;
  // The index of key, or -1.
  int32_t IndexOf(int32_t key) const;
  // The value stored with key, or -1.
  int32_t GetValue(int32_t key) const;

  // Inserts at index on both arrays (an index at or beyond the count
  // appends); the key must fit between its neighbours.
  void InsertAt(int32_t index, int32_t key, int32_t value);
  // Inserts key in order; raises "TtvSortedIntArray.Add - duplicate key,
  // key = <key>, itemCount = <count>!" when key is present.
  void Add(int32_t key, int32_t value);
  // Removes the entry at index from both arrays.
  void DeleteAt(int32_t index);
  // Removes the entry of key; raises "TtvSortedIntArray.Delete - no elements
  // in array!" when empty and "TtvSortedIntArray.Delete - element not found,
  // key = <key>, itemCount = <count>!" when key is absent.
  void Delete(int32_t key);
  // Cuts the map to its first count entries by the growth rule (0 empties
  // it); growing it would add keys out of order and raises EInternalError.
  void SetCount(int32_t count);

 private:
  void ApplyRule(int32_t count);

  TGrowthRule rule_;
  int32_t count_ = 0;
  std::vector<int32_t> keys_;    // size() is the physical allocation
  std::vector<int32_t> values_;  // same size as keys_
};

}  // namespace vl
