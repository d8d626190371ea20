/*
 * Adds records to a table from a VALUES list or from the rows of a SELECT. Parse fills either the
 * value expressions or the select. Execute gathers the select's rows first, then opens the target,
 * maps each value position to a field and passes row after row to one insert routine. Both forms
 * share the column count check and the field mapping, and differ in the error raised for an
 * autoincrement value already in use.
 */
#include "sql/sql_insert.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/tbl_exception.h"
#include "base/value_convert.h"
#include "engine/data_manager.h"
#include "engine/field_header.h"
#include "engine/quor_table.h"
#include "platform/exception.h"
#include "sql/expr_database.h"
#include "sql/expression.h"
#include "sql/plan_operator.h"
#include "sql/quor_query.h"
#include "sql/sql_select.h"
#include "sql/statement_keywords.h"

namespace vl {

namespace {

// Reserved words are accepted as table and column names here. MEMORY also gets through this way,
// so Parse tests for it right after reading the token.
constexpr std::initializer_list<TTokenType> kNameOrWord = {tktString, tktQuotedString,
                                                          tktBracketedString, tktReservedWord};

}  // namespace

TQuorSQLInsert::TQuorSQLInsert(TQuorLexer* lexer) : TQuorSQLCommand(lexer) {}
TQuorSQLInsert::~TQuorSQLInsert() = default;

void TQuorSQLInsert::Parse() {
  const auto& kw = StatementKeywords();
  if (!GetToken()) throw QTblException(2070);
  if (!NextToken() || !IsWord(kw.Into)) RaiseAtToken(2071);
  ExpectNextToken(kNameOrWord, 2072, true);
  if (IsWord(kw.Memory)) {
    InMemory = true;
    ExpectNextToken(kNameOrWord, 2150, true);
  }
  TableName = CurrentToken.Text;
  if (!NextToken()) RaiseAtLine(2075);
  if (IsWord(kw.Password)) {
    ExpectNextToken({tktQuotedString}, 2080, true);
    Password = CurrentToken.Text;
    if (!NextToken()) RaiseAtLine(2079);
  }
  // The list is optional, but an opened one needs at least one name: "()" raises 2156. For "(a,
  // b)" the loop ends on the closing parenthesis with two names stored.
  if (IsType(tktLeftParenthesis)) {
    do {
      ExpectNextToken(kNameOrWord, 2156, true);
      Columns.push_back(CurrentToken.Text);
      ExpectNextToken({tktComma, tktRightParenthesis}, 2074, true);
    } while (IsType(tktComma));
    if (!NextToken()) RaiseAtLine(2076);
  }
  if (IsWord(kw.Select)) {
    Select = std::make_unique<TQuorSQLSelect>(Lexer);
    Select->Parse();
    return;
  }
  if (!IsWord(kw.Values)) return;  // the script processor rejects what follows
  ExpectNextToken({tktLeftParenthesis}, 2077, true);
  // Each round starts on the opening parenthesis or a comma and ends on the token after the value.
  // "(1, 2 + 3)" therefore stores two expressions and leaves the loop on the closing parenthesis.
  do {
    if (!NextToken()) RaiseAtLine(2073);
    auto value = std::make_unique<TQTblExpression>(Lexer);
    value->ParseValueExpression();
    GetToken();
    if (value->IsEmpty()) RaiseAtToken(1090);
    value->RefuseAggregate("a VALUES list");
    Values.push_back(std::move(value));
    if (!IsType(tktComma) && !IsType(tktRightParenthesis)) RaiseAtToken(2074);
  } while (IsType(tktComma));
  // The result is ignored because the script may end here. The count can be checked during parsing
  // for VALUES; for a SELECT it has to wait until the plan knows its columns.
  NextToken();
  CheckColumnCount(Values.size());
}

// Without a column list every count passes; TargetFields then sets the upper limit.
void TQuorSQLInsert::CheckColumnCount(size_t value_count) const {
  if (!Columns.empty() && Columns.size() != value_count) {
    throw Exception("INSERT INTO " + TableName + " names " + std::to_string(Columns.size()) +
                    " columns but gives " + std::to_string(value_count) + " values");
  }
}

// Gives zero-based field positions. Fewer values than fields are allowed: three values without a
// column list go to fields 0, 1 and 2. With a list, CheckColumnCount must have passed first, since
// the loop indexes Columns by value position.
std::vector<int> TQuorSQLInsert::TargetFields(TQuorTable& table, size_t value_count) const {
  if (value_count > static_cast<size_t>(table.FieldDefs().Count())) {
    throw Exception("INSERT INTO " + TableName + " gives " + std::to_string(value_count) +
                    " values for " + std::to_string(table.FieldDefs().Count()) + " fields");
  }
  std::vector<int> targets;
  for (size_t i = 0; i < value_count; ++i) {
    // An empty name in the column list falls back to the field at the same position.
    if (Columns.empty() || Columns[i].empty()) {
      targets.push_back(static_cast<int>(i));
    } else {
      // FieldNo counts from 1, so a field numbered 3 becomes target 2.
      targets.push_back(table.FieldDefs().Find(Columns[i]).FieldNo() - 1);
    }
  }
  return targets;
}

std::vector<std::vector<TQTblValue>> TQuorSQLInsert::StageSelectedRows(TQuorQuery& query) {
  // The rows are copied out before the first insert, so a SELECT over the
  // target table reads it as it was and does not see its own copies.
  Select->Execute(query, false);
  TQuorAO& plan = *Select->Plan;
  const std::vector<int32_t> columns = plan.ShownColumns();
  // Checked before any row is read, so a wrong count is refused even when the SELECT finds
  // nothing.
  CheckColumnCount(columns.size());
  std::vector<std::vector<TQTblValue>> rows;
  TQuorTable& result = *plan.ResultTable;
  for (result.First(); !result.Eof(); result.Next()) {
    std::vector<TQTblValue> row(columns.size());
    for (size_t k = 0; k < columns.size(); ++k) plan.GetColumnValue(row[k], columns[k], true, true);
    rows.push_back(std::move(row));
  }
  // The plan holds the source table open; the rows are all that is needed.
  Select.reset();
  // Select is null from here on, so an INSERT with a SELECT can be executed only once.
  return rows;
}

void TQuorSQLInsert::InsertRow(TQuorTable& table, const std::vector<int>& targets,
                               std::vector<TQTblValue>& row, int32_t autoinc_code) {
  // From here the new record is pending until Post. Any failure cancels it and passes the error
  // on, while rows posted by earlier calls stay in the table.
  table.Insert();
  try {
    for (size_t i = 0; i < row.size(); ++i) {
      TQTblValue& value = row[i];
      const TFieldDef& def = table.FieldDefs()[targets[i]];
      // The test looks at the value's own type, not the field's: a blob value is handed over
      // unconverted.
      if (!IsBlobFieldType(value.FieldType())) ConvertValue(value, def.DataType());
      // The conversion above comes first, so the id is read from a value of the field's type. A
      // null skips the check. If record 7 exists, a given 7 raises autoinc_code with 7 in its
      // message.
      if (def.DataType() == ftAutoInc && !value.IsNull()) {
        const int32_t id = ValueGetInteger(value);
        if (table.PhysRecNoOfId(static_cast<uint32_t>(id)) >= 0) {
          throw QTblException::Fmt(autoinc_code, {int64_t{id}});
        }
      }
      table.SetFieldValue(value, targets[i]);
    }
    table.Post();
  } catch (...) {
    table.Cancel();
    throw;
  }
}

void TQuorSQLInsert::Execute(TQuorQuery& query, bool) {
  std::vector<std::vector<TQTblValue>> staged;
  // Must come before the target is opened: the select's plan, and its hold on the source table, is
  // gone by then, even when both are the same table.
  if (Select) staged = StageSelectedRows(query);
  TQuorTable table;
  table.SetSessionName(query.SessionName());
  table.SetDatabaseName(query.DatabaseName());
  if (!query.DatabaseFileName().empty()) table.SetDatabaseFileName(query.DatabaseFileName());
  table.SetTableName(TableName);
  table.SetPassword(Password);
  table.SetCacheEnabled(false);
  // Comes after the names set above because it replaces the database name with "memory".
  if (InMemory || query.InMemory()) {
    table.SetInMemory(true);
    table.SetDatabaseName("memory");
  }
  table.Open();
  // A SELECT without rows takes neither branch, so the table is just opened and closed.
  if (!Values.empty()) {
    const std::vector<int> targets = TargetFields(table, Values.size());
    std::vector<TQTblValue> row(Values.size());
    // A sub-query or LASTAUTOINC among the values reads the query's
    // database.
    TQuorDatasetRecord record(query);
    // All values are worked out before InsertRow starts a record, so a failing expression leaves
    // nothing pending.
    for (size_t i = 0; i < Values.size(); ++i) {
      TQTblValue result;
      Values[i]->Evaluate(&record, result);
      ValueCopy(result, row[i]);
    }
    InsertRow(table, targets, row, 2158);
  } else if (!staged.empty()) {
    // The first row stands for all of them, since every staged row has one value per shown column.
    const std::vector<int> targets = TargetFields(table, staged.front().size());
    // An empty table filled with many rows builds its indexes once at the
    // end, by one sort each, instead of moving every row into each of them
    // (which reads records back through a cache that is off). The unique
    // and primary indexes stay in order: each row's key check searches
    // them.
    std::optional<TDeferredIndexUpkeep> bulk;
    // A single row, or a table that already holds records, goes through the ordinary index upkeep.
    if (staged.size() > 1 && table.DataManager()->RecordCount() == 0)
      bulk.emplace(table.DataManager()->Indexes(), true);
    for (std::vector<TQTblValue>& row : staged) InsertRow(table, targets, row, 2159);
    if (bulk) bulk->Finish();
  }
  table.Close();
}

}  // namespace vl
