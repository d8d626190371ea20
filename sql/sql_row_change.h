// What UPDATE and DELETE share: both are read as the SELECT of the rows
// they change, and both change those rows in the stored table itself.
//
// The rows are found before anything changes: the ids of the matching
// records are collected in one pass over the SELECT's view (its WHERE
// evaluated once for each row), then each of those records is changed
// once, found by its id in the table with every record shown. A walk over
// the filtered view while it changes would meet a row that stays in the
// view again, skip one that moves, and read record numbers that a
// condition which is not a function of the row alone (RANDOM(), the clock,
// a sub-query over the same table) no longer agrees with.
//
// Thread use: none.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sql/token.h"

namespace vl {

class TQuorQuery;
class TQuorSQLSelect;
class TQuorTable;

// The tokens of a reserved word and of an ordinary word, placed where
// `at` stands (so errors in the rewritten statement point at the text).
TToken MakeWordToken(uint16_t word, std::string_view text, const TToken& at);
TToken MakeTextToken(TTokenType type, std::string_view text, const TToken& at);

// Refuses, before anything runs, a statement whose rows are not the
// records of one stored table: a join, several tables, grouping, DISTINCT
// or an INTO table would change a temporary copy while no stored row
// changed.
void CheckOneStoredTable(const TQuorSQLSelect& select, std::string_view statement);

// Runs the select and gives its result table, the stored table showing the
// matching rows.
TQuorTable& ExecuteRowSelection(TQuorSQLSelect& select, TQuorQuery& query,
                                std::string_view statement);

// Drops the SQL filter and TOP range of the result table, so that every
// record can be reached by its id.
void ShowEveryRecord(TQuorTable& table);

// Moves to the record with this id; false when it is gone.
bool GotoRecordId(TQuorTable& table, uint32_t record_id);

}  // namespace vl
