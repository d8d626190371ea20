// The rows of a stored join side that can match the other side's keys,
// found through the side's current index instead of a read of every row.
//
// A join orders a stored side by an index on its keys and then reads all of
// its rows. When the other side holds few rows, the rows that can match lie
// in a few stretches of that index: one per distinct key value. Their
// records, taken in index order and only where the side's visible list
// shows them, are a subsequence of the rows the full read would give, and
// hold every row whose key can match. The join still compares every key
// exactly, so the rows it pairs, and their order, are those of the full
// read; only the rows of the stored side that match nothing are missing,
// which a join that keeps those rows must not use.
//
// Soundness: the stretches are searched with the index's own compare, which
// must find equal exactly the records whose value the join finds equal to a
// key, and order them as the join orders the keys. That holds for an
// ascending index that compares texts case-sensitively (the index a join
// orders a side by) when the join compares in the field's own type
// (numbers, dates, times, Booleans, and texts under the same collation), or
// in a wider type that an integer field converts into without loss. Float,
// currency and date-time fields are not searched: a NaN orders apart from
// the join's compare.
//
// Thread use: as the dataset's; under its session lock.
#pragma once

#include <cstdint>
#include <vector>

#include "base/tbl_value.h"
#include "platform/field_type.h"

namespace vl {

class TQuorDataset;

// Whether the records of a field of type field_type whose value equals a
// key in the join's common type lie in one stretch of an index on that
// field, for every key.
bool IndexLookupFits(TFieldType field_type, TFieldType common_type);

// The records of the open dataset whose field `field` can equal one of the
// keys (values of the common type, in any order, repeats and nulls
// allowed), in the order of the dataset's visible list, which must be its
// current index filtered. False, and records untouched, when the current index is not
// led by the field or cannot be searched for these keys.
bool IndexLookupRecords(TQuorDataset& dataset, int32_t field,
                        const std::vector<const TQTblValue*>& keys, std::vector<int32_t>& records);

}  // namespace vl
