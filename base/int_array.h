// TtvIntArray: a growable list of 32-bit integers (index orders, visible-record
// lists, column lists, query results). It grows by the shared rule of
// base/growth_rule.h; Capacity reports what that rule defines.
//
// Ownership: owns its entries; not copyable (Assign copies on purpose),
// movable (the moved-from array is empty with capacity 0).
// Thread use: none; used under the lock of its owner (the data manager lock
// or the session lock).
//
// Invariants:
//   1. 0 <= Count() <= Capacity().
//   2. Entries between the count and the capacity keep the values they had;
//      they are not cleared when the count grows again within the capacity.
//      Entries that enter the capacity through growth are 0.
//   3. Insert and Delete never release storage; only SetCount to a smaller
//      count can (rule step 3), and SetCount(0) frees everything but keeps
//      the steps.
//
// Pointer invalidation: references, spans and pointers into the entries are
// invalidated by SetCount, Append, Insert and Assign whenever they grow past
// the storage, and by every SetCount that shrinks or empties the array.
// Delete and MoveItem keep the storage but move entries.
//
// Indexes passed by callers are checked; a bad one is a programming error
// and raises EInternalError.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/growth_rule.h"

namespace vl {

class TtvIntArray {
 public:
  // GrowStep and ShrinkStep := step, then SetCount(count).
  TtvIntArray(int32_t count, int32_t step, int32_t max_step);
  TtvIntArray(const TtvIntArray&) = delete;
  TtvIntArray& operator=(const TtvIntArray&) = delete;
  TtvIntArray(TtvIntArray&& other) noexcept;
  TtvIntArray& operator=(TtvIntArray&& other) noexcept;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return rule_.Capacity(); }
  int32_t GrowStep() const { return rule_.GrowStep(); }
  int32_t ShrinkStep() const { return rule_.ShrinkStep(); }
  int32_t MaxStep() const { return rule_.MaxStep(); }

  // The entry at index, 0 <= index < Count().
  int32_t operator[](int32_t index) const;
  int32_t& operator[](int32_t index);
  // The Count() valid entries, for block work (sorting, searching).
  std::span<int32_t> Items() { return {storage_.data(), static_cast<size_t>(count_)}; }
  std::span<const int32_t> Items() const { return {storage_.data(), static_cast<size_t>(count_)}; }

  // Changes the count by the growth rule; count >= 0.
  void SetCount(int32_t count);
  // SetCount to other's count and copy its entries.
  void Assign(const TtvIntArray& other);
  void Append(int32_t value);
  // Entries from index on move up by one; an index at or beyond the count
  // appends.
  void Insert(int32_t index, int32_t value);
  // Entries after index move down by one.
  void Delete(int32_t index);
  // From == To: nothing. Adjacent: the two entries swap. To < From: the entry
  // lands at To. To > From + 1: it lands at To - 1, just before the entry
  // that was at To; To may be Count() (the entry moves to the end).
  void MoveItem(int32_t from, int32_t to);
  // Copies count entries from start_index into buffer (which must hold
  // them); nothing at all when the array is empty.
  void CopyTo(std::span<int32_t> buffer, int32_t start_index, int32_t count) const;
  // Linear search from the first entry.
  bool Contains(int32_t value) const;

 private:
  [[noreturn]] void RaiseBadIndex(const char* method, int32_t index) const;

  TGrowthRule rule_;
  int32_t count_ = 0;
  std::vector<int32_t> storage_;  // size() is the physical allocation
};

}  // namespace vl
