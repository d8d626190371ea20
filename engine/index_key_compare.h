// CompareIndexKeys: the one per-field-type key compare of the table engine.
// Index sorting, record upkeep and every key search compare records with it,
// so that all of them agree on one order.
//
// For each index field k in order (0 .. header.FieldCount - 1):
//   1. The record-id field (-1): the record ids as unsigned 32-bit numbers,
//      always ascending; under SignedRecordId as signed ones, ascending or
//      descending as in 2 (RecordIdOrderValue).
//   2. Otherwise ascending is bit k of AscendingBits unless AllDescending;
//      case-insensitive is bit k of CaseInsensitiveBits, AllCaseInsensitive
//      or the caller's case_insensitive.
//   3. Nulls: both null are level; a null sorts before a value.
//   4. Values by type: ftString by the locale's collation of the texts up to
//      their terminator (with partial, on as many characters as the key's
//      text has); ftWideString likewise on UTF-16 (with partial, the record's
//      text cut to the key's length); integers signed (ftWord unsigned);
//      ftBoolean False before True; ftFloat and ftCurrency by value; ftDate
//      by day number (below 1 counts as 1); ftTime by milliseconds;
//      ftDateTime by its time stamp rounded to whole milliseconds (exact:
//      values of different stamps by their date-time value); ftBCD and
//      ftBytes are always level.
//   5. A field that is not level decides; a descending field reverses it
//      (so it puts nulls last). All fields level: 0. No further tie-break.
//
// Stored bytes are untrusted and never make it misbehave: a text without its
// terminator ends at its field's end; NaN values and impossible date-times
// still compare in one consistent order; a field number outside the layout
// counts as level.
//
// Thread use: pure function (it keeps per-thread scratch space for wide
// texts).
#pragma once

#include <cstdint>

#include "engine/index_header.h"
#include "engine/record_layout.h"

namespace vl {

// -1, 0 or 1: key sorts before, level with, or after record under header.
// Both buffers hold at least layout.RecordSize() bytes.
int CompareIndexKeys(const TRecordLayout& layout, const IndexHeaderType& header,
                     const uint8_t* key, const uint8_t* record, bool case_insensitive,
                     bool partial, bool exact);

// The record id of record as the index field k of header (a record-id
// field) orders it: a number whose ascending order is the index's order of
// the ids.
int64_t RecordIdOrderValue(const TRecordLayout& layout, const IndexHeaderType& header, int32_t k,
                           const uint8_t* record);

}  // namespace vl
