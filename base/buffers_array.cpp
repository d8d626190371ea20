/*
 * Appends byte buffers to a list while keeping the sum of their sizes in step. The pointer form of
 * Add copies its bytes and passes them to the vector form, which makes room through SetCount and
 * then moves the buffer into the new slot. SetCount also takes dropped buffers off the total.
 */
#include "base/buffers_array.h"

#include <limits>
#include <string>
#include <utility>

#include "platform/exception.h"

namespace vl {
namespace {

constexpr int32_t kGrowStep = 1000;
constexpr int32_t kShrinkStep = 100;
constexpr int32_t kMaxStep = 10000;
constexpr int32_t kResetStep = 10;

[[noreturn]] void RaiseBadIndex(const char* method, int64_t index, int32_t count) {
  throw EInternalError(std::string("TtvBuffersArray.") + method + " - index out of range, index = " +
                       std::to_string(index) + ", itemCount = " + std::to_string(count));
}

}  // namespace

TtvBuffersArray::TtvBuffersArray() : rule_(kGrowStep, kShrinkStep, kMaxStep) {}

int32_t TtvBuffersArray::Add(const uint8_t* buffer, size_t size) {
  std::vector<uint8_t> copy(buffer, buffer + size);
  return Add(std::move(copy));
}

int32_t TtvBuffersArray::Add(std::vector<uint8_t> buffer) {
  // One more entry would overflow the 32-bit count.
  if (count_ == std::numeric_limits<int32_t>::max()) RaiseBadIndex("Add", count_, count_);
  const int32_t index = count_;
  SetCount(count_ + 1);
  total_ += static_cast<int64_t>(buffer.size());
  buffers_[static_cast<size_t>(index)] = std::move(buffer);
  return index;
}

const std::vector<uint8_t>& TtvBuffersArray::Buffer(int32_t index) const {
  if (index < 0 || index >= count_) RaiseBadIndex("Buffer", index, count_);
  return buffers_[static_cast<size_t>(index)];
}

void TtvBuffersArray::SetCount(int32_t count) {
  if (count < 0) RaiseBadIndex("SetCount", count, count_);
  for (int32_t i = count; i < count_; ++i) {
    std::vector<uint8_t>& b = buffers_[static_cast<size_t>(i)];
    total_ -= static_cast<int64_t>(b.size());
    // Swapping with an empty temporary gives the memory back at once, whereas clear() would keep
    // the capacity.
    std::vector<uint8_t>().swap(b);
  }
  const TGrowthRule::TResize action = rule_.Apply(count_, count);
  ResizeStorage(buffers_, action, rule_.Capacity());
  if (count == 0) {
    rule_.ResetSteps(kResetStep, kResetStep);
    total_ = 0;
  }
  // Set last, because the loop and the growth rule above both need the old count.
  count_ = count;
}

}  // namespace vl
