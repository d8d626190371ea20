/*
 * Deletes records by first running the statement as a SELECT. Parse rewrites the leading DELETE
 * token in the lexer and lets the select read the rest. Execute refuses unsuitable shapes, runs
 * the select, notes the ids of the rows it shows, and then deletes them one by one with the filter
 * lifted.
 */
#include "sql/sql_delete.h"

#include <cstdint>
#include <vector>

#include "base/tbl_exception.h"
#include "engine/quor_table.h"
#include "engine/session.h"
#include "sql/quor_query.h"
#include "sql/sql_row_change.h"
#include "sql/sql_select.h"
#include "sql/statement_keywords.h"

namespace vl {

TQuorSQLDelete::TQuorSQLDelete(TQuorLexer* lexer) : TQuorSQLCommand(lexer) {}
TQuorSQLDelete::~TQuorSQLDelete() = default;

void TQuorSQLDelete::Parse() {
  if (!GetToken()) throw QTblException(2081);
  // DELETE FROM t WHERE c is read as SELECT * FROM t WHERE c.
  Lexer->ReplaceTokens(0, 1,
                       {MakeWordToken(StatementKeywords().Select, "select", CurrentToken),
                        MakeTextToken(tktString, "*", CurrentToken)});
  Select = std::make_unique<TQuorSQLSelect>(Lexer);
  Select->Parse();
  InMemory = Select->InMemory;
}

void TQuorSQLDelete::Execute(TQuorQuery& query, bool) {
  query.SetRowsAffected(0);
  CheckOneStoredTable(*Select, "DELETE");
  TQuorTable& table = ExecuteRowSelection(*Select, query, "DELETE");
  // Held from the collecting of the ids to the last deletion; the select itself has already run.
  TSessionLock lock(table.GetSession());
  std::vector<uint32_t> ids;
  for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.GetCurrentRecordId());
  ShowEveryRecord(table);
  int32_t deleted = 0;
  try {
    for (const uint32_t id : ids) {
      // A record that is gone by now is skipped and does not count as deleted.
      if (!GotoRecordId(table, id)) continue;
      table.Delete();
      ++deleted;
    }
  } catch (...) {
    query.SetRowsAffected(deleted);
    throw;
  }
  query.SetRowsAffected(deleted);
}

}  // namespace vl
