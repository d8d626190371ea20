/*
 * Gives row-changing statements their common steps: building replacement tokens, refusing selects
 * that are not over one stored table, running the select, and reaching records by id. The caller
 * collects the ids between ExecuteRowSelection and ShowEveryRecord, while the filter still
 * applies. After that it moves to each record with GotoRecordId.
 */
#include "sql/sql_row_change.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/quor_table.h"
#include "platform/exception.h"
#include "sql/sql_select.h"

namespace vl {

TToken MakeWordToken(uint16_t word, std::string_view text, const TToken& at) {
  TToken token = MakeTextToken(tktReservedWord, text, at);
  token.ReservedWord = word;
  return token;
}

TToken MakeTextToken(TTokenType type, std::string_view text, const TToken& at) {
  TToken token;
  token.TokenType = type;
  token.Text = std::string(text);
  token.Line = at.Line;
  token.Column = at.Column;
  return token;
}

void CheckOneStoredTable(const TQuorSQLSelect& select, std::string_view statement) {
  const bool one_table =
      select.TableReferences.size() == 1 && !select.TableReferences.front()->IsJoin;
  // A TopCount below zero means no TOP was given. WHERE and ORDER BY are not tested, as they keep
  // the rows stored records.
  const bool plain = select.GroupByFields.Count() == 0 && !select.HavingCondition &&
                     !select.Distinct && select.TopCount < 0 && select.IntoTableName.empty();
  if (!one_table || !plain) {
    throw Exception(std::string(statement) +
                    " changes the records of one stored table: joins, several tables, "
                    "grouping, DISTINCT, TOP and INTO are not allowed");
  }
}

TQuorTable& ExecuteRowSelection(TQuorSQLSelect& select, TQuorQuery& query,
                                std::string_view statement) {
  select.Execute(query, false);
  // Looks at the finished plan, where the earlier check saw only the parsed statement. The
  // returned table belongs to that plan, so the select must outlive its use.
  if (select.Plan == nullptr || !select.Plan->IsBaseTable || select.Plan->ResultTable == nullptr) {
    throw Exception(std::string(statement) + " changes the records of one stored table only");
  }
  TQuorTable& table = *select.Plan->ResultTable;
  table.EndVisibleUpdate(true);
  return table;
}

// The rebuild comes last so that it works without the filter and the range.
void ShowEveryRecord(TQuorTable& table) {
  table.SetWhereExpression(nullptr);
  table.SetTopRange(-1, -1);
  table.BuildVisibleRecords();
}

bool GotoRecordId(TQuorTable& table, uint32_t record_id) {
  if (table.PhysRecNoOfId(record_id) < 0) return false;
  // The dataset's bookmark: the record id, then zeros to its size.
  TBookmark bookmark(static_cast<size_t>(std::max<int>(table.BookmarkSize(), sizeof record_id)));
  std::memcpy(bookmark.data(), &record_id, sizeof record_id);
  table.GotoBookmark(bookmark);
  // Landing is confirmed by comparing ids, so a caller never changes a neighbouring record.
  return !table.Eof() && table.GetCurrentRecordId() == record_id;
}

}  // namespace vl
