// IndexHeaderType: one index of a table: its name, the fields that form its
// key and how each of them compares. The data manager keeps one per index in
// its index header list (the list position is the index number) and stores
// them in the .idx file.
//
// Index names by convention: "@" + the record-id field name (the automatic
// unique index on the record id), "@" + a field name and "@@" + a string
// field name (automatic per-field indexes), "$_IDX_" + a number (temporary
// indexes, never stored), anything else (defined by the user).
//
// Thread use: value type; used under the data manager's lock.
//
// Invariants (a header made by MakeIndexHeader):
//   1. FieldNumbers.size() == FieldCount >= 1; AscendingBits and
//      CaseInsensitiveBits hold (FieldCount + 7) / 8 bytes each.
//   2. Each field number is -1 (the record id) or a field of an indexable
//      type; case bits are set only on ftString and ftWideString fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/field_header.h"
#include "engine/record_layout.h"
#include "platform/data_set_types.h"

namespace vl {

struct IndexHeaderType {
  std::string Name;  // at most 255 bytes
  // Fields compared; the search family may lower it to compare on the
  // leading fields only (never above FieldNumbers.size()).
  int32_t FieldCount = 0;
  std::vector<int32_t> FieldNumbers;  // -1: the record-id field
  std::vector<uint8_t> AscendingBits;        // bit k set: field k ascending
  std::vector<uint8_t> CaseInsensitiveBits;  // bit k set: field k ignores case
  bool AllCaseInsensitive = false;
  bool AllDescending = false;
  uint8_t IndexOptions = 0;  // TIndexOptions bits as given at creation
  // Not stored. Set: the record id is keyed as a signed number in its
  // field's direction, as an integer field is (temporary indexes, which
  // order SQL results). Clear: as an unsigned number, always ascending, the
  // order every stored index keeps in its file.
  bool SignedRecordId = false;

  // Bit k of each set; a bit beyond the stored bytes reads as clear.
  bool AscendingBit(int32_t k) const { return Bit(AscendingBits, k); }
  bool CaseInsensitiveBit(int32_t k) const { return Bit(CaseInsensitiveBits, k); }

  friend bool operator==(const IndexHeaderType&, const IndexHeaderType&) = default;

 private:
  static bool Bit(const std::vector<uint8_t>& bits, int32_t k) {
    const auto byte = static_cast<size_t>(k / 8);
    return k >= 0 && byte < bits.size() && (bits[byte] >> (k % 8) & 1) != 0;
  }
};

// The items of a field list separated by ',' or ';', each trimmed; empty
// items are dropped.
std::vector<std::string> SplitFieldList(std::string_view list);

// The header of a new index, with the checks of adding one, in this order:
//   - every field must exist (the record-id field included): QTblException
//     1067 "Cannot add index. Field '%s' not found";
//   - "Error in TQuorDataManager.InternalAddIndex - name is empty.";
//   - a name longer than 20 bytes in a table of version 4.49 or below, or
//     than 255 otherwise: "Error in TQuorDataManager.InternalAddIndex - name
//     length > .253";
//   - no fields: "... - empty field name list";
//   - a name already in existing (compared without case): "... - index
//     "<name>" already exists!";
//   - a field of a type no index can hold: "... - unsupported field type!".
// A field is descending when options has ixDescending or desc_fields names
// it; it ignores case when options has ixCaseInsensitive or case_ins_fields
// names it and it is a string or wide-string field. The record-id field is
// ascending unless signed_record_id is set (SignedRecordId: a temporary
// index), when it takes its direction as any other field does.
IndexHeaderType MakeIndexHeader(std::string_view name, std::string_view fields,
                                TIndexOptions options, std::string_view desc_fields,
                                std::string_view case_ins_fields,
                                std::span<const TFieldHeader> table_fields,
                                std::string_view record_id_field_name, double table_version,
                                std::span<const IndexHeaderType> existing,
                                bool signed_record_id = false);

// True when header's key starts with the record id in the order stored
// indexes keep (unsigned: negative ids after the others), which the id
// searches that walk such an index rely on.
bool LedByUnsignedRecordId(const IndexHeaderType& header);

// True when a header read from a file can be used on this table: the
// counts agree with the bit arrays and every field number is -1 or an
// indexable field of the layout.
bool IndexHeaderFitsTable(const IndexHeaderType& header, const TRecordLayout& layout);

}  // namespace vl
