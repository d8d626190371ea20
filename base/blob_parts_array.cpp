/*
 * Converts block runs to and from their stored bytes and keeps a growable array of them. Every
 * change of length goes through SetCount, which asks the growth rule what to do, resizes the
 * storage to match and records the new count last. Delete closes the gap before shrinking, while
 * AppendParts grows first and then fills the new tail. A bad index or count raises before anything
 * is changed.
 */
#include "base/blob_parts_array.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/exception.h"

namespace vl {
namespace {

constexpr int32_t kStep = 1;

[[noreturn]] void RaiseBadIndex(const char* method, int64_t index, int32_t count) {
  throw EInternalError(std::string("TtvBLOBPartsArray.") + method +
                       " - index out of range, index = " + std::to_string(index) +
                       ", itemCount = " + std::to_string(count));
}

// Assembled unsigned so that the top byte can be shifted into the sign bit; bytes 01 02 00 00 give
// 513.
int32_t LoadI32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);
}

void StoreI32(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

TBLOBPart TBLOBPart::LoadFrom(const uint8_t* p) { return {LoadI32(p), LoadI32(p + 4)}; }

void TBLOBPart::StoreTo(uint8_t* p) const {
  StoreI32(p, FirstBlock);
  StoreI32(p + 4, BlockCount);
}

TtvBLOBPartsArray::TtvBLOBPartsArray(int32_t count) : rule_(kStep, kStep, kStep) {
  SetCount(count);
}

TBLOBPart& TtvBLOBPartsArray::operator[](int32_t index) {
  if (index < 0 || index >= count_) RaiseBadIndex("Items", index, count_);
  return storage_[static_cast<size_t>(index)];
}

const TBLOBPart& TtvBLOBPartsArray::operator[](int32_t index) const {
  if (index < 0 || index >= count_) RaiseBadIndex("Items", index, count_);
  return storage_[static_cast<size_t>(index)];
}

void TtvBLOBPartsArray::SetCount(int32_t count) {
  if (count < 0) RaiseBadIndex("SetCount", count, count_);
  // Read before Apply, which may change the capacity; the fill below starts here.
  const int32_t old_capacity = rule_.Capacity();
  const TGrowthRule::TResize action = rule_.Apply(count_, count);
  ResizeStorage(storage_, action, rule_.Capacity());
  if (action == TGrowthRule::TResize::kGrow) {
    // Entries that enter the capacity read as empty runs.
    std::fill(storage_.begin() + old_capacity, storage_.begin() + rule_.Capacity(), TBLOBPart{});
  }
  if (count == 0) rule_.ResetSteps(kStep, kStep);
  count_ = count;
}

void TtvBLOBPartsArray::Delete(int32_t index) {
  if (index < 0 || index >= count_) RaiseBadIndex("Delete", index, count_);
  // Must precede SetCount, which may release the tail. With 3 parts, deleting index 0 moves parts
  // 1 and 2 to 0 and 1; deleting the last moves nothing.
  std::copy(storage_.begin() + index + 1, storage_.begin() + count_, storage_.begin() + index);
  SetCount(count_ - 1);
}

void TtvBLOBPartsArray::AppendParts(std::span<const TBLOBPart> parts) {
  if (parts.empty()) return;
  // Summed in 64 bits so the limit check sees the true total instead of an overflowed one.
  const int64_t wanted = int64_t{count_} + static_cast<int64_t>(parts.size());
  if (wanted > std::numeric_limits<int32_t>::max()) RaiseBadIndex("AppendParts", wanted, count_);
  // The parts may come from this very array, whose storage may move.
  const std::vector<TBLOBPart> copy(parts.begin(), parts.end());
  const int32_t old_count = count_;
  SetCount(static_cast<int32_t>(wanted));
  std::copy(copy.begin(), copy.end(), storage_.begin() + old_count);
}

}  // namespace vl
