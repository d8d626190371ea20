#include "sql/sql_insert.h"

#include <string_view>

#include "base/tbl_exception.h"
#include "base/value_convert.h"
#include "engine/quor_table.h"
#include "platform/exception.h"
#include "sql/expression.h"
#include "sql/quor_query.h"
#include "sql/statement_keywords.h"

namespace vl {

namespace {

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
  if (IsType(tktLeftParenthesis)) {
    do {
      ExpectNextToken(kNameOrWord, 2156, true);
      Columns.push_back(CurrentToken.Text);
      ExpectNextToken({tktComma, tktRightParenthesis}, 2074, true);
    } while (IsType(tktComma));
    if (!NextToken()) RaiseAtLine(2076);
  }
  if (IsWord(kw.Select)) throw QTblException(2078);
  if (!IsWord(kw.Values)) return;  // the script processor rejects what follows
  ExpectNextToken({tktLeftParenthesis}, 2077, true);
  do {
    if (!NextToken()) RaiseAtLine(2073);
    auto value = std::make_unique<TQTblExpression>(Lexer);
    value->ParseValueExpression();
    GetToken();
    if (value->IsEmpty()) RaiseAtToken(1090);
    Values.push_back(std::move(value));
    if (!IsType(tktComma) && !IsType(tktRightParenthesis)) RaiseAtToken(2074);
  } while (IsType(tktComma));
  NextToken();
  if (!Columns.empty() && Columns.size() != Values.size()) {
    throw Exception("INSERT INTO " + TableName + " names " + std::to_string(Columns.size()) +
                    " columns but gives " + std::to_string(Values.size()) + " values");
  }
}

void TQuorSQLInsert::Execute(TQuorQuery& query, bool) {
  TQuorTable table;
  table.SetSessionName(query.SessionName());
  table.SetDatabaseName(query.DatabaseName());
  if (!query.DatabaseFileName().empty()) table.SetDatabaseFileName(query.DatabaseFileName());
  table.SetTableName(TableName);
  table.SetPassword(Password);
  table.SetCacheEnabled(false);
  if (InMemory || query.InMemory()) {
    table.SetInMemory(true);
    table.SetDatabaseName("memory");
  }
  table.Open();
  if (Values.size() > static_cast<size_t>(table.FieldDefs().Count())) {
    throw Exception("INSERT INTO " + TableName + " gives " + std::to_string(Values.size()) +
                    " values for " + std::to_string(table.FieldDefs().Count()) + " fields");
  }
  // The target field of each value, resolved before the record is begun.
  std::vector<int> targets;
  for (size_t i = 0; i < Values.size(); ++i) {
    if (Columns.empty() || Columns[i].empty()) {
      targets.push_back(static_cast<int>(i));
    } else {
      targets.push_back(table.FieldDefs().Find(Columns[i]).FieldNo() - 1);
    }
  }
  table.Insert();
  try {
    for (size_t i = 0; i < Values.size(); ++i) {
      TQTblValue result;
      Values[i]->Evaluate(nullptr, result);
      TQTblValue value;
      ValueCopy(result, value);
      const TFieldDef& def = table.FieldDefs()[targets[i]];
      ConvertValue(value, def.DataType());
      if (def.DataType() == ftAutoInc && !value.IsNull()) {
        const int32_t id = ValueGetInteger(value);
        if (table.PhysRecNoOfId(static_cast<uint32_t>(id)) >= 0) {
          throw QTblException::Fmt(2158, {int64_t{id}});
        }
      }
      table.SetFieldValue(value, targets[i]);
    }
    table.Post();
  } catch (...) {
    table.Cancel();
    throw;
  }
  table.Close();
}

}  // namespace vl
