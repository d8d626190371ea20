// TBLOBHeader and TtvBLOBHeadersArray: a table's BLOB directory in memory,
// one row per (record, BLOB field) with the list of block runs that hold the
// value. What the rows mean and how the directory is stored belong to the
// table's data manager; this is the container.
//
// Stored layout of one row (32 bytes, little-endian; DO NOT CHANGE):
//   offset  size  field
//   0       4     PartCount       (32-bit signed): block runs of the value
//   4       4     PartListOffset  (32-bit signed): where the runs are stored
//   8       4     StoredSize      (32-bit signed): stored bytes; <= 0 none
//   12      4     PlainSize       (32-bit signed): bytes as written
//   16      16    CrcText: a length byte and at most 12 characters; the
//                 remaining bytes are kept as they are
//
// The rows and their part lists grow together by the shared rule
// (base/growth_rule.h), steps 1000 and 1000, MaxStep 10000; emptying the
// array resets the steps to 1000 and 1000.
//
// Ownership: owns the rows and their part lists; movable, not copyable.
// Thread use: none; used under the lock of the owning table.
//
// Invariants:
//   1. Count() <= Capacity(); every row below the capacity has a part list.
//   2. Rows between the count and the capacity keep their contents when the
//      count grows again within the capacity; the owner clears a row it
//      reuses with ClearItem. Rows that enter the capacity by growth have
//      PartCount 0, StoredSize 0 and an empty part list.
//   3. BlockTotal is kept by the owner and never changed here.
//
// Pointer invalidation: references to rows and part lists are invalidated by
// SetCount whenever it grows past the storage, shrinks or empties.
// Indexes are checked against the count; a bad one is EInternalError.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/blob_part_list.h"
#include "base/blob_parts_array.h"
#include "base/growth_rule.h"

namespace vl {

struct TBLOBHeader {
  static constexpr size_t kStoredSize = 32;
  static constexpr size_t kCrcTextSize = 16;

  int32_t PartCount = 0;
  int32_t PartListOffset = 0;
  int32_t StoredSize = 0;
  int32_t PlainSize = 0;
  std::array<uint8_t, kCrcTextSize> CrcText{};

  // Reads or writes the 32 stored bytes at p.
  static TBLOBHeader LoadFrom(const uint8_t* p);
  void StoreTo(uint8_t* p) const;

  friend bool operator==(const TBLOBHeader&, const TBLOBHeader&) = default;
};

class TtvBLOBHeadersArray {
 public:
  // Steps 1000, 1000, MaxStep 10000, then SetCount(count).
  explicit TtvBLOBHeadersArray(int32_t count = 0);
  TtvBLOBHeadersArray(const TtvBLOBHeadersArray&) = delete;
  TtvBLOBHeadersArray& operator=(const TtvBLOBHeadersArray&) = delete;
  TtvBLOBHeadersArray(TtvBLOBHeadersArray&&) noexcept = default;
  TtvBLOBHeadersArray& operator=(TtvBLOBHeadersArray&&) noexcept = default;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return rule_.Capacity(); }
  int32_t GrowStep() const { return rule_.GrowStep(); }
  int32_t ShrinkStep() const { return rule_.ShrinkStep(); }

  // Row index, 0 <= index < Count().
  TBLOBHeader& operator[](int32_t index);
  const TBLOBHeader& operator[](int32_t index) const;
  // The block runs of row index.
  TBLOBPartList& PartList(int32_t index);
  const TBLOBPartList& PartList(int32_t index) const;

  // 0 empties every part list and frees everything (capacity 0, steps
  // reset). Growing past the capacity clears the rows from the old count up
  // to the new capacity (part list, PartCount, StoredSize). Shrinking, when
  // the rule releases storage, frees the rows beyond count with their lists.
  void SetCount(int32_t count);
  // PartCount, StoredSize and PlainSize := 0 and the part list emptied;
  // PartListOffset and the CRC text are left as they are.
  void ClearItem(int32_t index);

  // Blocks in the BLOB data file (the next free block at its end).
  int32_t BlockTotal() const { return block_total_; }
  void SetBlockTotal(int32_t value) { block_total_ = value; }

 private:
  [[noreturn]] void RaiseBadIndex(const char* method, int32_t index) const;

  TGrowthRule rule_;
  int32_t count_ = 0;
  int32_t block_total_ = 0;
  std::vector<TBLOBHeader> rows_;                // size() is the physical allocation
  std::vector<TBLOBPartList> parts_;             // same size as rows_
};

}  // namespace vl
