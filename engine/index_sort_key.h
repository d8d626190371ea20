// AppendIndexSortKey: a record's index key as bytes that compare, unsigned
// and byte by byte (memcmp, then the shorter first), exactly as
// CompareIndexKeys compares the records without flags (case_insensitive,
// partial and exact all false, as sorting and record upkeep compare). A sort
// computes each record's key once and then compares bytes, instead of
// reaching two records and asking the collator for every compare.
//
// Encoding, field by field in index order:
//   - the record-id field: its 4 bytes big-endian (always ascending); under
//     SignedRecordId with the sign bit flipped, as an integer is, and no
//     marker byte (an id is never null);
//   - any other field inside the layout: a marker byte, 0 for null and 1
//     for a value, then the value: strings as the collation's sort key
//     (case-insensitive ones at the collation's case-blind strength), each
//     ending in its only zero byte; integers big-endian with the sign bit
//     flipped; Doubles in their total order (-0 as 0, every NaN last and
//     level); date-times rounded to whole milliseconds first, as the compare
//     rounds them; ftBCD and ftBytes add nothing but the marker;
//   - a descending field's bytes (marker included) are inverted, which puts
//     nulls last.
// Every field's bytes end by themselves, so no key of an index is the start
// of another, and comparing whole keys compares field after field.
//
// The keys hold what the records hold, in another form: callers wipe them
// when done (crypto/secure_wipe.h).
//
// Thread use: pure function (it keeps per-thread scratch space).
#pragma once

#include <cstdint>
#include <string>

#include "engine/index_header.h"
#include "engine/record_layout.h"

namespace vl {

// Appends the key of record (layout.RecordSize() bytes) under header.
void AppendIndexSortKey(const TRecordLayout& layout, const IndexHeaderType& header,
                        const uint8_t* record, std::string& out);

}  // namespace vl
