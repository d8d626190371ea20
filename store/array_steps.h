// TArraySteps: the capacity rule shared by the store's two containers
// (TIntegerArray, TSortedPtrArray). Capacity grows and shrinks by a step that
// doubles on every use, up to a maximum:
//
//   SetCount(n), n = 0        : capacity 0 (steps unchanged)
//   n > capacity              : grow step := min(2 * grow step, max step);
//                               capacity := max(capacity + grow step, n)
//   n < count and shrink step < capacity - n
//                             : shrink step := min(2 * shrink step, max step);
//                               capacity := n
//
// The capacity here is the figure the rule defines, which callers may observe;
// the element storage behind it is a std::vector that grows geometrically, so
// building a long list costs amortised O(1) per entry however small the
// step is.
//
// Thread use: none of its own; owned by one container.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vl {

struct TArraySteps {
  int32_t capacity = 0;
  int32_t grow_step = 1;
  int32_t shrink_step = 1;
  int32_t max_step = 1;

  TArraySteps(int32_t step, int32_t max) : grow_step(step), shrink_step(step), max_step(max) {}

  // Applies the rule for a change of count from `count` to `n`.
  void Resize(int32_t count, int32_t n) {
    if (n == 0) {
      capacity = 0;
      return;
    }
    if (n > capacity) {
      grow_step = std::min(grow_step * 2, max_step);
      capacity = std::max(capacity + grow_step, n);
    } else if (n < count && shrink_step < capacity - n) {
      shrink_step = std::min(shrink_step * 2, max_step);
      capacity = n;
    }
  }
};

}  // namespace vl
