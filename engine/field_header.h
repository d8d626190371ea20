// TFieldHeader: one stored field of a table as the .dat file describes it, the
// field types a table can hold with their stored widths, and the name rules
// of fields and indexes.
//
// Stored widths (bytes in the record):
//   ftString      declared size + 1   zero-terminated UTF-8 text
//   ftSmallint 2, ftInteger 4, ftWord 2, ftBoolean 2 (first byte 0 = False)
//   ftFloat, ftCurrency, ftBCD, ftDate, ftTime, ftDateTime, ftLargeint: 8
//   ftBytes       declared size       raw bytes
//   ftBlob, ftMemo, ftGraphic, ftFmtMemo: 0 (the value lives in .bif/.bdf)
//   ftWideString  declared size + 2   zero-terminated UTF-16 text
// ftAutoInc is never stored: the first one of a table becomes its record id,
// any further one is stored as ftInteger.
//
// Thread use: value types and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/field_type.h"

namespace vl {

// The widest record data part the engine accepts, when a table is created
// and when one is read: it keeps every record offset, buffer and page size
// far inside 32 bits.
inline constexpr int64_t kMaxRecordDataSize = int64_t{1} << 24;

// Longest field or index name a table accepts.
inline constexpr size_t kMaxNameLength = 253;

struct TFieldHeader {
  std::string Name;  // at most 255 bytes
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;  // stored width in bytes
  bool Required = false;

  friend bool operator==(const TFieldHeader&, const TFieldHeader&) = default;
};

inline bool IsBlobFieldType(TFieldType type) { return type >= ftBlob && type <= ftFmtMemo; }

// Types that can stand in a .dat field header.
bool IsStoredFieldType(TFieldType type);

// Types an index can be built on (the record-id field aside).
bool IsIndexableFieldType(TFieldType type);

// The width a stored field of this type must have, or nothing for the types
// whose width follows their declared size (ftString, ftBytes, ftWideString).
std::optional<int32_t> FixedFieldWidth(TFieldType type);

// True when size is a width a stored field of this type can have: the fixed
// width, or for sized types 1 .. kMaxRecordDataSize.
bool IsValidStoredWidth(TFieldType type, int64_t size);

// The field header of a field definition, as a table is created. The first
// ftAutoInc of a table is the record id and does not come here; a further
// one becomes ftInteger. Raises the creation messages ("TQuorDataManager.
// CreateTable - field name is empty.", "Error in TQuorDataManager.CreateTable
// - illegal string size !", "... illegal ftBytes size !", "... illegal wide
// string size !", "... Unsupported DB type!").
TFieldHeader MakeFieldHeader(std::string_view name, TFieldType type, int64_t declared_size,
                             bool required);

// Not empty, at most 253 bytes, no '.', '[' or ']', no leading or trailing
// character of code 32 or below.
bool IsValidName(std::string_view name);

// Names compared without case, folding only the letters A-Z.
bool SameName(std::string_view a, std::string_view b);

// The field number of a name: -1 for the record-id field, the field's
// position, or -2 when absent (raising instead with raise_if_missing:
// "Error in TQuorDataManager.InternalGetFieldNo - field "<name>" not found!").
int32_t InternalGetFieldNo(std::span<const TFieldHeader> fields,
                           std::string_view record_id_field_name, std::string_view name,
                           bool raise_if_missing);

// The stored type of a field number; -1 and fields.size() (the record-id
// field) give ftAutoInc. Any other number outside the fields is a
// programming error (EInternalError).
TFieldType GetFieldDataType(std::span<const TFieldHeader> fields, int32_t field_no);

}  // namespace vl
