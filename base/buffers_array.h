// TtvBuffersArray: the owned byte buffers of a table's write-behind log
// (record images and stored BLOB data), with the running total of their
// sizes that decides when the log must be written.
//
// The count follows the shared growth rule (base/growth_rule.h), steps 1000
// and 100, MaxStep 10000; emptying the array resets both steps to 10.
//
// Ownership: owns every buffer; movable, not copyable.
// Thread use: none; used under the lock of the owning table.
// Pointer invalidation: a buffer's bytes stay where they are until the
// buffer is freed (SetCount below its index); the vectors holding them may
// move on any change of count.
// Indexes are checked; a bad one is EInternalError.
#pragma once

#include <cstdint>
#include <vector>

#include "base/growth_rule.h"

namespace vl {

class TtvBuffersArray {
 public:
  TtvBuffersArray();
  TtvBuffersArray(const TtvBuffersArray&) = delete;
  TtvBuffersArray& operator=(const TtvBuffersArray&) = delete;
  TtvBuffersArray(TtvBuffersArray&&) noexcept = default;
  TtvBuffersArray& operator=(TtvBuffersArray&&) noexcept = default;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return rule_.Capacity(); }
  // Sum of the sizes of the buffers in use, in 64 bits.
  int64_t Total() const { return total_; }

  // Adds a copy of size bytes of buffer; returns its index.
  int32_t Add(const uint8_t* buffer, size_t size);
  // Takes the buffer over; returns its index.
  int32_t Add(std::vector<uint8_t> buffer);

  const std::vector<uint8_t>& Buffer(int32_t index) const;

  // Growth rule; buffers at and beyond count are freed and leave Total.
  // Count 0 frees every buffer, Total 0, steps reset.
  void SetCount(int32_t count);

 private:
  TGrowthRule rule_;
  int32_t count_ = 0;
  int64_t total_ = 0;
  std::vector<std::vector<uint8_t>> buffers_;  // size() is the physical allocation
};

}  // namespace vl
