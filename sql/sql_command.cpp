/*
 * Reads the small pieces a statement is built from, lists of names, lists of fields and
 * non-negative integers, and turns a token that does not fit into a numbered error.
 */
#include "sql/sql_command.h"

#include <charconv>

#include "base/tbl_exception.h"
#include "sql/expression.h"
#include "sql/plan_operator.h"

namespace vl {

void TQuorSQLCommand::ParseNameList(std::vector<std::string>& list) {
  if (!NextToken() || !IsName()) RaiseAtToken(1036);
  list.push_back(CurrentToken.Text);
  while (NextToken() && IsType(tktComma)) {
    if (!NextToken()) RaiseAtToken(1035);
    if (!IsName()) RaiseAtToken(1034);
    list.push_back(CurrentToken.Text);
  }
}

// Each item goes through the full value parser and is then checked to be one field, so "a + 1"
// raises 1066. The cursor stops on the first token after the list.
void TQuorSQLCommand::ParseFieldList(TQTblFields& fields) {
  for (;;) {
    TQTblExpression expression(Lexer);
    if (!IsType(tktNone)) expression.ParseValueExpression();
    if (expression.IsEmpty() || !expression.IsField()) RaiseAtToken(1066);
    TQTblSelectListItem item;
    expression.GetFieldName(item.TableName, item.FieldName);
    fields.Add(std::move(item));
    GetToken();
    if (!IsType(tktComma)) return;
    if (!NextToken() || !(IsName() || IsType(tktReservedWord))) RaiseAtToken(1046);
  }
}

void TQuorSQLCommand::RaiseAtLine(int32_t error_code) const {
  throw QTblException::Fmt(error_code, {int64_t{CurrentToken.Line}});
}

int32_t TQuorSQLCommand::TokenInteger(int32_t error_code) const {
  if (!IsType(tktInt)) RaiseAtToken(error_code);
  int32_t value = 0;
  const std::string& text = CurrentToken.Text;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit and reports 2147483648 as out of range, so both its
  // end position and its error are tested; 2147483647 is the largest value that passes.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    RaiseAtToken(error_code);
  }
  return value;
}

}  // namespace vl
