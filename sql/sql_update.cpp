/*
 * Carries out an UPDATE through a SELECT over the same table. Parse reads the SET list, swaps the
 * tokens read so far for a select of the assigned columns, and lets a TQuorSQLSelect parse the
 * result together with the condition. Execute runs that select and then makes two passes: one
 * computes the new values of the selected rows, the other finds each row again by record id and
 * posts its edit. Columns, Values and the lists built from them in Execute are parallel, matched
 * by index. Execute needs a Parse that succeeded, since it follows Select.
 */
#include "sql/sql_update.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/tbl_exception.h"
#include "base/tbl_value.h"
#include "base/value_convert.h"
#include "engine/quor_table.h"
#include "engine/session.h"
#include "platform/exception.h"
#include "engine/field_header.h"
#include "platform/text.h"
#include "sql/expression.h"
#include "sql/quor_query.h"
#include "sql/sql_row_change.h"
#include "sql/sql_select.h"
#include "sql/statement_keywords.h"

namespace vl {

namespace {

// The stored field a column of the select's plan reads.
struct TTargetField {
  int32_t FieldNo = 0;
  TFieldType DataType = ftUnknown;
};

// Gives the field number in the stored table, not the column's position in the plan, because
// SetFieldValue writes to the table. Expressions and columns of other tables are passed over; a
// name that is not found raises 33.
TTargetField FindTargetField(const TQuorAO& plan, const TQuorTable& table,
                             const std::string& name) {
  for (const TQTblFieldLink& column : plan.Columns) {
    if (column.Table == &table && !column.IsExpression && SameText(column.Name, name)) {
      return {column.FieldIndex, column.DataType};
    }
  }
  throw QTblException::Fmt(33, {name});
}

// One matching row: its id and the values its fields take.
struct TRowChange {
  uint32_t RecordId = 0;
  std::vector<TQTblValue> Values;
};

}  // namespace

TQuorSQLUpdate::TQuorSQLUpdate(TQuorLexer* lexer) : TQuorSQLCommand(lexer) {}
TQuorSQLUpdate::~TQuorSQLUpdate() = default;

void TQuorSQLUpdate::Parse() {
  const auto& kw = StatementKeywords();
  if (!GetToken()) throw QTblException(2082);
  const auto name_or_word = [&] { return IsName() || IsType(tktReservedWord); };
  if (!NextToken() || !name_or_word()) RaiseAtToken(2083);
  if (IsWord(kw.Memory)) {
    InMemory = true;
    if (!NextToken() || !name_or_word()) RaiseAtToken(2151);
  }
  TableName = CurrentToken.Text;
  // A copy, because NextToken overwrites CurrentToken and the rewritten statement needs the
  // table's token as it was written.
  const TToken table_token = CurrentToken;
  NextToken();
  if (IsWord(kw.Password)) {
    if (!NextToken() || !IsType(tktQuotedString)) RaiseAtToken(2084);
    Password = CurrentToken.Text;
    NextToken();
  }
  if (!IsWord(kw.Set)) RaiseAtToken(2085);
  // Each round adds one column and one value, which keeps the two lists the same length. The
  // NextToken at the top steps over SET the first time and over the comma after that.
  for (;;) {
    if (!NextToken()) RaiseAtLine(2087);
    Columns.push_back(CurrentToken.Text);
    if (!NextToken() || !IsOperator("=")) RaiseAtToken(2086);
    if (!NextToken()) RaiseAtLine(2087);
    auto value = std::make_unique<TQTblExpression>(Lexer);
    value->ParseValueExpression();
    GetToken();
    if (value->IsEmpty()) RaiseAtToken(1090);
    value->RefuseAggregate("the SET list of an UPDATE");
    Values.push_back(std::move(value));
    if (IsType(tktNone) || IsWord(kw.Where)) break;
    if (!IsType(tktComma)) RaiseAtToken(2088, ",");
  }
  RewriteAsSelect(table_token, IsType(tktNone) ? -1 : Lexer->GetPosition());
  Select = std::make_unique<TQuorSQLSelect>(Lexer);
  Select->Parse();
}

// UPDATE t SET a = 1, b = 2 WHERE c = 3 becomes select a, b from t WHERE c = 3. The values need no
// place in it, as Parse has already turned them into expressions.
void TQuorSQLUpdate::RewriteAsSelect(const TToken& table, int32_t where_position) {
  const auto& kw = StatementKeywords();
  const TToken& at = table;
  std::vector<TToken> tokens;
  tokens.push_back(MakeWordToken(kw.Select, "select", at));
  for (size_t i = 0; i < Columns.size(); ++i) {
    if (i > 0) tokens.push_back(MakeTextToken(tktComma, ",", at));
    // The column goes in as a plain name token, so one spelled like a reserved word is not read as
    // a keyword by the select.
    tokens.push_back(MakeTextToken(tktString, Columns[i], at));
  }
  tokens.push_back(MakeWordToken(kw.From, "from", at));
  if (InMemory) tokens.push_back(MakeWordToken(kw.Memory, "memory", at));
  tokens.push_back(table);
  if (!Password.empty()) {
    tokens.push_back(MakeWordToken(kw.Password, "password", at));
    tokens.push_back(MakeTextToken(tktQuotedString, Password, at));
  }
  // Without a WHERE everything read so far is replaced; otherwise the tokens from WHERE on stay
  // for the select to parse.
  const int32_t count = where_position >= 0 ? where_position : Lexer->GetPosition();
  Lexer->ReplaceTokens(0, count, std::move(tokens));
}

void TQuorSQLUpdate::Execute(TQuorQuery& query, bool) {
  query.SetRowsAffected(0);
  CheckOneStoredTable(*Select, "UPDATE");
  TQuorTable& table = ExecuteRowSelection(*Select, query, "UPDATE");
  TQuorAO& plan = *Select->Plan;
  TSessionLock lock(table.GetSession());
  std::vector<TTargetField> targets;
  for (const std::string& column : Columns) targets.push_back(FindTargetField(plan, table, column));
  // Binding to the plan lets the values be evaluated below without a record argument, following
  // the table as it moves from row to row.
  for (auto& value : Values) value->Bind(&plan);

  // Every value of every matching row, from the rows as they stand.
  std::vector<TRowChange> changes;
  // No row is edited during this pass, so SET a = b, b = a swaps the fields: a row with 1 and 2
  // yields the values 2 and 1. Nor can an edit move a row within the order being walked and have
  // it met twice.
  for (table.First(); !table.Eof(); table.Next()) {
    TRowChange change;
    change.RecordId = table.GetCurrentRecordId();
    for (size_t i = 0; i < Values.size(); ++i) {
      TQTblValue result;
      Values[i]->Evaluate(nullptr, result);
      TQTblValue value;
      ValueCopy(result, value);
      // A BLOB value is kept as it is; the test looks at the value's own type, not the target's.
      if (!IsBlobFieldType(value.FieldType())) ConvertValue(value, targets[i].DataType);
      change.Values.push_back(std::move(value));
    }
    changes.push_back(std::move(change));
  }
  // Must follow the loop above, which relies on the selection still being in force.
  ShowEveryRecord(table);

  int32_t updated = 0;
  try {
    for (const TRowChange& change : changes) {
      // A row that can no longer be found is skipped and not counted.
      if (!GotoRecordId(table, change.RecordId)) continue;
      table.Edit();
      try {
        for (size_t i = 0; i < change.Values.size(); ++i) {
          const TQTblValue& value = change.Values[i];
          if (targets[i].DataType == ftAutoInc && !value.IsNull()) {
            // Another record's id would make two records one; the row's own
            // id is no conflict.
            const auto id = static_cast<uint32_t>(ValueGetInteger(value));
            if (id != change.RecordId && table.PhysRecNoOfId(id) >= 0) {
              // The outer handler reports this value, so -1 replaces the count of rows already
              // posted; nothing here undoes those rows.
              updated = -1;
              throw QTblException::Fmt(2157, {int64_t{static_cast<int32_t>(id)}});
            }
          }
          table.SetFieldValue(value, targets[i].FieldNo);
        }
        table.Post();
      } catch (...) {
        // Ends the open edit of this row before the error goes on to the outer handler.
        table.Cancel();
        throw;
      }
      ++updated;
    }
  } catch (...) {
    query.SetRowsAffected(updated);
    throw;
  }
  query.SetRowsAffected(updated);
}

}  // namespace vl
