// TSearchDataset: what the search parser asks of the dataset that owns it.
// The parser knows the syntax of a condition text and how to combine answers
// with "and", "or" and "not"; the dataset knows the record format and answers
// every single condition, through an index or a scan.
//
// Ownership: the dataset owns its parsers and outlives them; the parser never
// owns the dataset.
// Thread use: called only under the owning dataset's session lock.
// Errors: every operation may raise the dataset's own exceptions (a missing
// field, a value that does not convert, a BLOB that cannot be read); the
// parser lets them pass unchanged.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/bits_array.h"
#include "base/search_operation.h"
#include "platform/data_set_types.h"

namespace vl {

class TSearchDataset {
 public:
  virtual ~TSearchDataset() = default;

  // The number of physical records of the table now (records 0 .. count-1).
  virtual int32_t TableRecordCount() = 0;

  // The table field number of a field name, compared without case: -1 for
  // the record-id field, otherwise 0 or more. A name that names no field
  // raises; this never returns a number below -1.
  virtual int32_t InternalGetFieldNo(std::string_view name) = 0;

  // Converts text into the stored form of field field_no inside
  // value_buffer, making the buffer when it is empty. May rewrite op:
  // IsNull becomes Equal and IsNotNull becomes NotEqual, compared with a
  // null value. An empty text stores no value.
  virtual void PrepareValueBuffer(int32_t field_no, TSearchOperator& op, std::string_view text,
                                  std::vector<uint8_t>& value_buffer) = 0;

  // Sets the entry of every physical record that satisfies the condition to
  // 1. bits has one entry per physical record, all clear on entry.
  virtual void MarkMatchedRecords(const TSearchOperation& operation, TFilterOptions options,
                                  TBitsArray& bits) = 0;

  // Whether one record buffer (a record of the table or a buffer being
  // posted) satisfies the condition.
  virtual bool IsRecordMatches(const TSearchOperation& operation, TFilterOptions options,
                               const uint8_t* record_buffer) = 0;

 protected:
  TSearchDataset() = default;
  TSearchDataset(const TSearchDataset&) = default;
  TSearchDataset& operator=(const TSearchDataset&) = default;
};

}  // namespace vl
