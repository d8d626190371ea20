// TGrowthRule: the growth and shrink rule that the engine's growable arrays
// share (integer arrays, sorted integer arrays, BLOB and buffer arrays). It
// keeps the steps and the capacity the arrays report and decides, for each
// change of count, whether the storage grows, shrinks, is freed or stays.
//
// For a change of count to n:
//   1. n = 0: free all storage; Capacity := 0 (the steps are kept; arrays
//      that reset them on emptying call ResetSteps).
//   2. n > Capacity: GrowStep := min(GrowStep * 2, MaxStep) (doubled first,
//      then used); Capacity := max(Capacity + GrowStep, n).
//   3. n < count and ShrinkStep < Capacity - n: ShrinkStep :=
//      min(ShrinkStep * 2, MaxStep); the storage is cut to exactly n entries;
//      Capacity := n.
//   4. Otherwise nothing changes.
//
// Capacity is the figure the rule defines; the storage behind it may be
// larger. Once GrowStep reaches its cap, capacities grow by a fixed amount,
// which would make appending n entries one by one cost O(n^2) copies;
// the storage therefore grows by at least half of itself on every real
// growth, so appends stay amortised O(1) while Capacity stays exact (half,
// not double: the slack of a large array, such as the BLOB rows of a
// million records, stays at a third of it at most).
// Entries of the physical storage beyond Capacity are always zero, so an
// entry that enters the capacity by growth reads 0.
//
// Thread use: none; the owning array's owner locks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl {

class TGrowthRule {
 public:
  enum class TResize { kNone, kFree, kGrow, kShrink };

  // Steps must not be negative (raises EInternalError).
  TGrowthRule(int32_t grow_step, int32_t shrink_step, int32_t max_step);

  // Applies the rule to a change of count from count to n (0 <= n) and
  // returns what the storage must do; the steps and Capacity are updated.
  TResize Apply(int32_t count, int32_t n);

  // For arrays that start their steps again when emptied.
  void ResetSteps(int32_t grow_step, int32_t shrink_step);

  int32_t GrowStep() const { return grow_step_; }
  int32_t ShrinkStep() const { return shrink_step_; }
  int32_t MaxStep() const { return max_step_; }
  int32_t Capacity() const { return capacity_; }

 private:
  int32_t grow_step_;
  int32_t shrink_step_;
  int32_t max_step_;
  int32_t capacity_ = 0;
};

// Carries out a decision of TGrowthRule::Apply on a storage vector whose
// size() is the physical allocation; new entries are value-initialised.
// Invalidates pointers into storage on kFree, on kGrow beyond the physical
// allocation, and on a kShrink that gives memory back.
template <typename T>
void ResizeStorage(std::vector<T>& storage, TGrowthRule::TResize action, int32_t capacity) {
  const size_t wanted = static_cast<size_t>(capacity);
  switch (action) {
    case TGrowthRule::TResize::kNone:
      break;
    case TGrowthRule::TResize::kFree:
      std::vector<T>().swap(storage);
      break;
    case TGrowthRule::TResize::kGrow:
      if (storage.size() < wanted) {
        storage.resize(std::max(wanted, storage.size() + storage.size() / 2));
      }
      break;
    case TGrowthRule::TResize::kShrink:
      // The entries past n go; the allocation is given back only when it
      // holds more than twice what stays. A cut by a few entries (rows
      // leaving one record at a time) then costs what it removes, not a
      // copy of everything that stays, and the memory kept stays bounded.
      storage.resize(wanted);
      if (storage.capacity() / 2 > wanted) storage.shrink_to_fit();
      break;
  }
}

}  // namespace vl
