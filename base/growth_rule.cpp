/*
 * Decides when a capacity should change as a count moves from count to n; Apply updates capacity_
 * and reports the kind of resize. Growing and shrinking have separate steps, each doubled up to
 * max_step_ when used, so repeated changes resize less often.
 */
#include "base/growth_rule.h"

#include <algorithm>
#include <limits>

#include "platform/exception.h"

namespace vl {
namespace {

int32_t DoubledUpTo(int32_t step, int32_t cap) {
  // Doubles in 64 bits, since a large step would overflow int32_t.
  return static_cast<int32_t>(std::min<int64_t>(int64_t{step} * 2, cap));
}

}  // namespace

TGrowthRule::TGrowthRule(int32_t grow_step, int32_t shrink_step, int32_t max_step)
    : grow_step_(grow_step), shrink_step_(shrink_step), max_step_(max_step) {
  if (grow_step < 0 || shrink_step < 0 || max_step < 0) {
    throw EInternalError("TGrowthRule - negative step");
  }
}

void TGrowthRule::ResetSteps(int32_t grow_step, int32_t shrink_step) {
  if (grow_step < 0 || shrink_step < 0) throw EInternalError("TGrowthRule - negative step");
  grow_step_ = grow_step;
  shrink_step_ = shrink_step;
}

TGrowthRule::TResize TGrowthRule::Apply(int32_t count, int32_t n) {
  if (n < 0) throw EInternalError("TGrowthRule - negative count");
  if (n == 0) {
    capacity_ = 0;
    return TResize::kFree;
  }
  if (n > capacity_) {
    grow_step_ = DoubledUpTo(grow_step_, max_step_);
    // With capacity 10, a step just doubled to 8 and n = 11, this gives 18; n = 50 gives 50.
    const int64_t grown = std::max<int64_t>(int64_t{capacity_} + grow_step_, n);
    capacity_ = static_cast<int32_t>(std::min<int64_t>(grown, std::numeric_limits<int32_t>::max()));
    return TResize::kGrow;
  }
  if (n < count && int64_t{shrink_step_} < int64_t{capacity_} - n) {
    shrink_step_ = DoubledUpTo(shrink_step_, max_step_);
    capacity_ = n;
    return TResize::kShrink;
  }
  return TResize::kNone;
}

}  // namespace vl
