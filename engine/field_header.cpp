/*
 * Holds the rules for field types, stored widths and names, and builds the checked header of a new
 * field. Field numbers count from 0, with -1 for the record id, and the lookups here share that
 * convention.
 */
#include "engine/field_header.h"

#include "platform/exception.h"

namespace vl {

bool IsStoredFieldType(TFieldType type) {
  // The range tests rely on the order in which TFieldType declares its values.
  return (type >= ftString && type <= ftBytes) || IsBlobFieldType(type) ||
         type == ftWideString || type == ftLargeint;
}

bool IsIndexableFieldType(TFieldType type) {
  return (type >= ftString && type <= ftDateTime) || type == ftWideString || type == ftLargeint;
}

// An empty result means the width depends on the declaration. Zero is a real answer for the blob
// types, so callers must test for presence, not for a nonzero value.
std::optional<int32_t> FixedFieldWidth(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
      return 4;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftLargeint:
      return 8;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
      return 0;
    default:
      return std::nullopt;
  }
}

bool IsValidStoredWidth(TFieldType type, int64_t size) {
  if (!IsStoredFieldType(type)) return false;
  // This tests whether a width is present, so a blob passes with size 0 and fails with 4.
  if (auto fixed = FixedFieldWidth(type)) return size == *fixed;
  return size >= 1 && size <= kMaxRecordDataSize;
}

TFieldHeader MakeFieldHeader(std::string_view name, TFieldType type, int64_t declared_size,
                             bool required) {
  if (name.empty()) throw Exception("TQuorDataManager.CreateTable - field name is empty.");
  if (type == ftAutoInc) type = ftInteger;
  int64_t width = 0;
  const char* size_error = nullptr;
  switch (type) {
    case ftString:
      // The stored width is one byte more than declared, so 20 gives 21, and ftWideString below
      // adds two. The sum is 64-bit and checked before it is narrowed.
      width = declared_size + 1;
      size_error = "illegal string size !";
      break;
    case ftBytes:
      width = declared_size;
      size_error = "illegal ftBytes size !";
      break;
    case ftWideString:
      width = declared_size + 2;
      size_error = "illegal wide string size !";
      break;
    default:
      if (!IsStoredFieldType(type)) {
        throw Exception("Error in TQuorDataManager.CreateTable - Unsupported DB type!");
      }
      width = *FixedFieldWidth(type);
  }
  if (size_error != nullptr && !IsValidStoredWidth(type, width)) {
    throw Exception(std::string("Error in TQuorDataManager.CreateTable - ") + size_error);
  }
  return TFieldHeader{std::string(name), type, static_cast<int32_t>(width), required};
}

bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  // The cast keeps UTF-8 bytes above 127 from counting as negative; only spaces and control
  // characters are refused at the ends.
  if (static_cast<uint8_t>(name.front()) <= 32 || static_cast<uint8_t>(name.back()) <= 32) {
    return false;
  }
  return name.find_first_of(".[]") == std::string_view::npos;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only the ASCII letters are folded, so the result does not depend on the locale.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int32_t InternalGetFieldNo(std::span<const TFieldHeader> fields,
                           std::string_view record_id_field_name, std::string_view name,
                           bool raise_if_missing) {
  // The record id is tested first and wins over a stored field of the same name. A missing field
  // gives -2, since -1 is taken.
  if (SameName(name, record_id_field_name)) return -1;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (SameName(name, fields[i].Name)) return static_cast<int32_t>(i);
  }
  if (raise_if_missing) {
    throw Exception("Error in TQuorDataManager.InternalGetFieldNo - field \"" +
                    std::string(name) + "\" not found!");
  }
  return -2;
}

TFieldType GetFieldDataType(std::span<const TFieldHeader> fields, int32_t field_no) {
  const auto count = static_cast<int32_t>(fields.size());
  // Both -1 and the field count stand for the record id. With 3 fields, -1 and 3 give ftAutoInc, 0
  // to 2 the stored type, and 4 throws.
  if (field_no == -1 || field_no == count) return ftAutoInc;
  if (field_no < -1 || field_no > count) {
    throw EInternalError("TQuorDataManager.GetFieldDataType - field number " +
                         std::to_string(field_no) + " out of range");
  }
  return fields[static_cast<size_t>(field_no)].DataType;
}

}  // namespace vl
