// TBLOBPart and TtvBLOBPartsArray: runs of consecutive blocks of a table's
// BLOB data file, and a growable list of them (the free-block list of a
// table's BLOB directory, and the runs a logged BLOB value is written to).
//
// Stored layout of one part (8 bytes, little-endian; DO NOT CHANGE):
//   offset  size  field
//   0       4     FirstBlock  (32-bit signed): first block of the run
//   4       4     BlockCount  (32-bit signed): blocks in the run
// Block b starts at byte b x block size of the BLOB data file.
//
// The array grows by the shared rule (base/growth_rule.h) with steps 1 and 1
// and MaxStep 1, so appending one part at a time grows the capacity by
// exactly one; emptying it resets both steps to 1.
//
// Ownership: owns its entries; movable, not copyable.
// Thread use: none; used under the lock of the owning table.
// Pointer invalidation: references into the entries are invalidated by any
// change of count (SetCount, Delete, AppendParts).
// Indexes are checked; a bad one is a programming error (EInternalError).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/growth_rule.h"

namespace vl {

struct TBLOBPart {
  static constexpr size_t kStoredSize = 8;

  int32_t FirstBlock = 0;
  int32_t BlockCount = 0;

  // Reads or writes the 8 stored bytes at p.
  static TBLOBPart LoadFrom(const uint8_t* p);
  void StoreTo(uint8_t* p) const;

  friend bool operator==(const TBLOBPart&, const TBLOBPart&) = default;
};

class TtvBLOBPartsArray {
 public:
  // Steps 1, 1, MaxStep 1, then SetCount(count).
  explicit TtvBLOBPartsArray(int32_t count = 0);
  TtvBLOBPartsArray(const TtvBLOBPartsArray&) = delete;
  TtvBLOBPartsArray& operator=(const TtvBLOBPartsArray&) = delete;
  TtvBLOBPartsArray(TtvBLOBPartsArray&&) noexcept = default;
  TtvBLOBPartsArray& operator=(TtvBLOBPartsArray&&) noexcept = default;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return rule_.Capacity(); }

  TBLOBPart& operator[](int32_t index);
  const TBLOBPart& operator[](int32_t index) const;
  std::span<const TBLOBPart> Items() const {
    return {storage_.data(), static_cast<size_t>(count_)};
  }

  // Growth rule; new entries (beyond the old capacity) are zero. Count 0
  // frees the storage and resets the steps.
  void SetCount(int32_t count);
  // Parts after index move down by one; count - 1 (the shrink step of the
  // growth rule may release storage).
  void Delete(int32_t index);
  // Appends the given parts (nothing for an empty span).
  void AppendParts(std::span<const TBLOBPart> parts);

 private:
  TGrowthRule rule_;
  int32_t count_ = 0;
  std::vector<TBLOBPart> storage_;  // size() is the physical allocation
};

}  // namespace vl
