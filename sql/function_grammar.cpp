// The function-call rules of the expression grammar: string, date and
// numeric functions, ISNULL, CAST, LASTAUTOINC and the aggregates. Each is
// tried where the value rules name it and fails (cursor unchanged) unless
// the current token is its name; once the name is read, a malformed call
// raises the function's syntax error.

#include <string>
#include <utility>

#include "base/tbl_exception.h"
#include "base/value_types.h"
#include "platform/text.h"
#include "sql/expr_node_aggregated.h"
#include "sql/expr_node_arithmetic.h"
#include "sql/expr_node_cast.h"
#include "sql/expr_node_const.h"
#include "sql/expr_node_date_function.h"
#include "sql/expr_node_is_null_function.h"
#include "sql/expr_node_string_function.h"
#include "sql/expr_node_system.h"
#include "sql/expression.h"
#include "sql/expression_keywords.h"

namespace vl {

namespace {

const TExpressionKeywords& Kw() { return ExpressionKeywords(); }

// ParseLastAutoInc takes both the table name and the password through this test. Reserved words
// count as names here, so a keyword such as MEMORY passes too and has to be looked for before a
// token is taken as a name.
bool IsNameToken(const TToken& token) {
  return token.TokenType == tktString || token.TokenType == tktQuotedString ||
         token.TokenType == tktBracketedString || token.TokenType == tktReservedWord;
}

}  // namespace

// UPPER, LOWER, TRIM, LTRIM, RTRIM "(" string-expression ")"; SUBSTRING;
// TOSTRING.
TQTblExprNodePtr TQTblExpression::ParseStringFunction() {
  // Taken before the dispatch, so that it stays in force through ParseSubstring and ParseToString,
  // which take no guard of their own, and through the nested argument of the one-argument
  // functions.
  DepthGuard guard(*this);
  const TExpressionKeywords& kw = Kw();
  if (IsWord(kw.Substring)) return ParseSubstring();
  if (IsWord(kw.ToString)) return ParseToString();
  // Left without a value on purpose: each branch below sets it or returns. A new one-argument
  // function needs its branch before the final else.
  uint8_t code;
  if (IsWord(kw.Upper)) code = ncUpper;
  else if (IsWord(kw.Lower)) code = ncLower;
  else if (IsWord(kw.Trim)) code = ncTrim;
  else if (IsWord(kw.LTrim)) code = ncLTrim;
  else if (IsWord(kw.RTrim)) code = ncRTrim;
  else return nullptr;
  // From here the name is consumed and nothing returns nullptr any more: what does not fit is
  // raised as an error.
  NextToken();
  RequireLeftParenthesis(2094);
  TQTblExprNodePtr argument = ParseConcatenation();
  if (!argument) RaiseAtToken(2096, OperatorToStr(code));
  RequireRightParenthesis(2095);
  return std::make_unique<TQTblExprNodeStringFunction>(code, std::move(argument));
}

// SUBSTRING "(" string-expression ("," | FROM) sum [("," | FOR) sum] ")".
TQTblExprNodePtr TQTblExpression::ParseSubstring() {
  const TExpressionKeywords& kw = Kw();
  // Skips the name without looking at it; ParseStringFunction has already matched it.
  NextToken();
  RequireLeftParenthesis(2126);
  TQTblExprNodePtr text = ParseConcatenation();
  if (!text) RaiseArgumentExpected(2127, OperatorToStr(ncSubstring));
  // The two separators are tested independently, so the comma and word forms may be mixed:
  // SUBSTRING(a FROM 2, 3) parses like SUBSTRING(a, 2, 3).
  if (!IsType(tktComma) && !IsWord(kw.From)) RaiseAtToken(2128, ",' or 'from");
  NextToken();
  TQTblExprNodePtr start = ParseSum();
  if (!start) RaiseArgumentExpected(2129, OperatorToStr(ncSubstring));
  // The text and the start are handed over at once; the length is added as a further child only
  // when it is written, so a call without one gets no placeholder.
  auto node = std::make_unique<TQTblExprNodeStringFunction>(ncSubstring, std::move(text),
                                                            std::move(start));
  if (IsType(tktComma) || IsWord(kw.For)) {
    NextToken();
    TQTblExprNodePtr length = ParseSum();
    if (!length) RaiseArgumentExpected(2129, OperatorToStr(ncSubstring));
    node->AddChild(std::move(length));
  } else if (!IsType(tktRightParenthesis)) {
    // Checked ahead of the closing parenthesis so that a wrong token after the start gets the
    // message listing all continuations: SUBSTRING(a, 2 3) raises 2130, while SUBSTRING(a, 2, 3 4)
    // raises 2131.
    RaiseAtToken(2130, ")' or ',' or 'FOR");
  }
  RequireRightParenthesis(2131);
  return node;
}

// TOSTRING "(" value ("," | FROM) quoted-format ")".
TQTblExprNodePtr TQTblExpression::ParseToString() {
  NextToken();
  RequireLeftParenthesis(2147);
  TQTblExprNodePtr value = ParseValue();
  if (!value) RaiseArgumentExpected(2148, OperatorToStr(ncToString));
  if (!IsType(tktComma) && !IsWord(Kw().From)) RaiseAtToken(2149, ",");
  NextToken();
  // The format is a quoted literal and not an expression, so it is settled while parsing and kept
  // in the node rather than as a child.
  if (!IsType(tktQuotedString)) RaiseAtToken(2144);
  auto node = std::make_unique<TQTblExprNodeDateFunction>(ncToString);
  // Must come before NextToken, after which CurrentToken holds a different token.
  node->SetFormat(CurrentToken.Text);
  node->AddChild(std::move(value));
  NextToken();
  RequireRightParenthesis(2131);
  return node;
}

// SYSDATE, NOW, CURRENT_TIMESTAMP, CURRENT_DATE, CURRENT_TIME; TODATE;
// [EXTRACT "("] date part.
TQTblExprNodePtr TQTblExpression::ParseDateFunction() {
  const TExpressionKeywords& kw = Kw();
  uint8_t code = ncNone;
  if (IsWord(kw.SysDate) || IsWord(kw.Now) || IsWord(kw.CurrentTimestamp)) code = ncSysDate;
  else if (IsWord(kw.CurrentDate)) code = ncCurrentDate;
  else if (IsWord(kw.CurrentTime)) code = ncCurrentTime;
  // These names take no parentheses: only the name is consumed, and a parenthesis after it is left
  // to the caller.
  if (code != ncNone) {
    NextToken();
    return std::make_unique<TQTblExprNodeDateFunction>(code);
  }
  if (IsWord(kw.ToDate)) return ParseToDate();
  // Tried last because it is the rule that answers nullptr when the token is no date function at
  // all.
  return ParseDatePart();
}

// TODATE "(" string-expression "," quoted-format ")".
TQTblExprNodePtr TQTblExpression::ParseToDate() {
  DepthGuard guard(*this);
  NextToken();
  RequireLeftParenthesis(2142);
  TQTblExprNodePtr text = ParseConcatenation();
  if (!text) RaiseArgumentExpected(2141, "ToDate");
  if (!IsType(tktComma)) RaiseAtToken(2143, ",");
  NextToken();
  if (!IsType(tktQuotedString)) RaiseAtToken(2144);
  auto node = std::make_unique<TQTblExprNodeDateFunction>(ncToDate);
  node->SetFormat(CurrentToken.Text);
  node->AddChild(std::move(text));
  NextToken();
  RequireRightParenthesis(2145);
  return node;
}

// [EXTRACT "("] part ("(" | after EXTRACT "," | FROM) value ")".
TQTblExprNodePtr TQTblExpression::ParseDatePart() {
  const TExpressionKeywords& kw = Kw();
  // Remembers which form is being read. YEAR(d) and EXTRACT(YEAR FROM d) differ in where the
  // parenthesis opens and what follows the part name, and give the same node.
  const bool extract = IsWord(kw.Extract);
  if (extract) {
    NextToken();
    RequireLeftParenthesis(74);
  }
  uint8_t code = ncNone;
  for (uint8_t i = 0; i < 12; ++i) {
    // The index is the distance from ncYear, so DateParts must stand in the order of the node
    // codes: a match at index 2 gives ncYear + 2.
    if (IsWord(kw.DateParts[i])) code = static_cast<uint8_t>(ncYear + i);
  }
  if (code == ncNone) {
    // After EXTRACT two tokens are already consumed, so nullptr would break the rule that a failed
    // try leaves the cursor unchanged; without EXTRACT nothing has been read yet.
    if (extract) RaiseAtToken(1042);
    return nullptr;
  }
  NextToken();
  if (extract) {
    if (!IsType(tktComma) && !IsWord(kw.From)) RaiseAtToken(75);
    NextToken();
  } else {
    // EXTRACT opened its parenthesis before the part name, the short form opens it here; either
    // way exactly one is open, and the single closing check below serves both.
    RequireLeftParenthesis(71);
  }
  TQTblExprNodePtr value = ParseValue();
  if (!value) RaiseArgumentExpected(73, OperatorToStr(code));
  RequireRightParenthesis(72);
  auto node = std::make_unique<TQTblExprNodeDateFunction>(code);
  node->AddChild(std::move(value));
  return node;
}

// POS | POSITION "(" string-expression ("," | IN) string-expression ")".
TQTblExprNodePtr TQTblExpression::ParsePosition() {
  DepthGuard guard(*this);
  // The name is not checked here: whatever token is current gets skipped, so this may be called
  // only when POS or POSITION is current. ParseToDate, ParseLength and ParseLastAutoInc ask the
  // same of their callers.
  NextToken();
  RequireLeftParenthesis(2132);
  TQTblExprNodePtr sub = ParseConcatenation();
  if (!sub) RaiseArgumentExpected(2134, "POS");
  if (!IsType(tktComma) && !IsWord(Kw().In)) RaiseAtToken(2135, ",' or 'IN");
  NextToken();
  TQTblExprNodePtr text = ParseConcatenation();
  if (!text) RaiseArgumentExpected(2136, "POS");
  RequireRightParenthesis(2133);
  // The children keep the written order, the text sought first and the text searched second.
  return std::make_unique<TQTblExprNodeStringFunction>(ncPos, std::move(sub), std::move(text));
}

// LENGTH "(" string-expression ")".
TQTblExprNodePtr TQTblExpression::ParseLength() {
  DepthGuard guard(*this);
  NextToken();
  RequireLeftParenthesis(2137);
  TQTblExprNodePtr text = ParseConcatenation();
  if (!text) RaiseArgumentExpected(2138, "LENGTH");
  RequireRightParenthesis(2139);
  return std::make_unique<TQTblExprNodeStringFunction>(ncLength, std::move(text));
}

// ABS, CEILING | CEIL, FLOOR, SIGN, RANDOM | RAND, ROUND, TRUNCATE | TRUNC,
// HEX, MOD, POWER | POW "(" value ["," value] ")"; RANDOM and RAND also
// without parentheses.
TQTblExprNodePtr TQTblExpression::ParseNumericFunction() {
  const TExpressionKeywords& kw = Kw();
  uint8_t code;
  if (IsWord(kw.Abs)) code = ncAbs;
  else if (IsWord(kw.Ceiling) || IsWord(kw.Ceil)) code = ncCeiling;
  else if (IsWord(kw.Floor)) code = ncFloor;
  else if (IsWord(kw.Sign)) code = ncSign;
  else if (IsWord(kw.Random) || IsWord(kw.Rand)) code = ncRandom;
  else if (IsWord(kw.Round)) code = ncRound;
  else if (IsWord(kw.Truncate) || IsWord(kw.Trunc)) code = ncTruncate;
  else if (IsWord(kw.Hex)) code = ncHex;
  else if (IsWord(kw.Mod)) code = ncMod;
  else if (IsWord(kw.Power) || IsWord(kw.Pow)) code = ncPower;
  else return nullptr;
  const std::string name(OperatorToStr(code));
  NextToken();
  auto node = std::make_unique<TQTblExprNodeArithmetic>(code);
  // A bare RANDOM or RAND gives a node without children. With a parenthesis it goes on like the
  // others and needs an argument.
  if (code == ncRandom && !IsType(tktLeftParenthesis)) return node;
  RequireLeftParenthesis(78);
  TQTblExprNodePtr first = ParseValue();
  if (!first) RaiseArgumentExpected(79, name);
  node->AddChild(std::move(first));
  // The second argument is required, optional or not accepted. MOD(7) raises 81 for the missing
  // comma, ROUND(x) passes with one child, and in ABS(1, 2) the comma is left standing and fails
  // the closing check with 80.
  const bool two = code == ncMod || code == ncPower;
  const bool optional = code == ncRound || code == ncTruncate || code == ncHex;
  if (two && !IsType(tktComma)) RaiseAtToken(81, ",");
  if ((two || optional) && IsType(tktComma)) {
    NextToken();
    TQTblExprNodePtr second = ParseValue();
    if (!second) RaiseArgumentExpected(two ? 82 : 83, name);
    node->AddChild(std::move(second));
  }
  RequireRightParenthesis(80);
  return node;
}

// ISNULL "(" value ["," value] ")".
TQTblExprNodePtr TQTblExpression::ParseIsNullCall() {
  if (!IsWord(Kw().IsNull)) return nullptr;
  NextToken();
  RequireLeftParenthesis(69);
  auto node = std::make_unique<TQTblExprNodeIsNullFunction>();
  TQTblExprNodePtr first = ParseValue();
  if (!first) RaiseArgumentExpected(66, "ISNULL");
  node->AddChild(std::move(first));
  // The number of children tells the two forms apart: one for ISNULL(a), two for ISNULL(a, b).
  if (IsType(tktComma)) {
    NextToken();
    TQTblExprNodePtr second = ParseValue();
    if (!second) RaiseArgumentExpected(66, "ISNULL");
    node->AddChild(std::move(second));
  }
  RequireRightParenthesis(67);
  return node;
}

// CAST "(" (NULL | value) ("," | AS) type-name ")"; a call that breaks off
// before the type name is no CAST.
TQTblExprNodePtr TQTblExpression::ParseCast() {
  const TExpressionKeywords& kw = Kw();
  if (!IsWord(kw.Cast)) return nullptr;
  // Unlike the other calls here, CAST may be given up after its name is read, so the position of
  // the name is kept for going back.
  const int32_t start = SavePosition();
  NextToken();
  if (!IsType(tktLeftParenthesis)) {
    RestorePosition(start);
    return nullptr;
  }
  NextToken();
  TQTblExprNodePtr value;
  // NULL is taken here as a constant node, before ParseValue gets to see it.
  if (IsWord(kw.Null)) {
    TQTblValue null_value;
    NextToken();
    value = std::make_unique<TQTblExprNodeConst>(std::move(null_value));
  } else {
    value = ParseValue();
  }
  // Going back drops the value already parsed and leaves CAST to be read as something else. An
  // error raised inside ParseValue is not caught and still ends the parse.
  if (!value || (!IsType(tktComma) && !IsWord(kw.As))) {
    RestorePosition(start);
    return nullptr;
  }
  NextToken();
  // With the separator read there is no going back: an unsupported type or a missing parenthesis
  // raises. The type name is a single token, so anything between it and the parenthesis raises
  // 2116.
  const TFieldType type = StrToFieldType(CurrentToken.Text);
  switch (type) {
    case ftString: case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftFloat:
    case ftCurrency: case ftDate: case ftTime: case ftDateTime: case ftWideString:
    case ftLargeint:
      break;
    default:
      throw QTblException::Fmt(2115, {std::string(FieldTypeToStr(type))});
  }
  NextToken();
  RequireRightParenthesis(2116);
  return std::make_unique<TQTblExprNodeCast>(std::move(value), type);
}

// LASTAUTOINC "(" [[MEMORY] table-name [PASSWORD password]] ")".
TQTblExprNodePtr TQTblExpression::ParseLastAutoInc() {
  const TExpressionKeywords& kw = Kw();
  NextToken();
  RequireLeftParenthesis(2155);
  auto node = std::make_unique<TQTblExprNodeSystem>();
  // With empty parentheses the node keeps its default table name, password and InMemory.
  if (IsNameToken(CurrentToken)) {
    // Tested before the name is taken, since MEMORY in first place is the keyword:
    // LASTAUTOINC(MEMORY) raises 2152 for want of a table name.
    if (IsWord(kw.Memory)) {
      node->InMemory = true;
      NextToken();
      if (!IsNameToken(CurrentToken)) RaiseAtToken(2152);
    }
    node->TableName = CurrentToken.Text;
    NextToken();
    if (IsWord(kw.Password)) {
      NextToken();
      if (!IsNameToken(CurrentToken)) RaiseAtToken(2153);
      node->Password = CurrentToken.Text;
      NextToken();
    }
  }
  RequireRightParenthesis(2154);
  return node;
}

// COUNT "(" "*" ")" | (COUNT | AVG | MAX | MIN | SUM) [DISTINCT] "("
// [DISTINCT] value ")"; the name is compared as text, without case.
TQTblExprNodePtr TQTblExpression::ParseAggregate() {
  const TExpressionKeywords& kw = Kw();
  uint8_t code;
  if (SameText(CurrentToken.Text, "COUNT")) code = ncAggCount;
  else if (SameText(CurrentToken.Text, "AVG")) code = ncAggAvg;
  else if (SameText(CurrentToken.Text, "MAX")) code = ncAggMax;
  else if (SameText(CurrentToken.Text, "MIN")) code = ncAggMin;
  else if (SameText(CurrentToken.Text, "SUM")) code = ncAggSum;
  else return nullptr;
  // The comparisons above look at the text alone, so the literal 'count' matches them too; it is a
  // string and no call, and is turned away before anything is consumed.
  if (IsType(tktNone) || IsType(tktQuotedString)) return nullptr;
  NextToken();
  bool distinct = false;
  // DISTINCT may stand before the parenthesis or inside it, and both places set the same flag:
  // COUNT DISTINCT (a) equals COUNT(DISTINCT a).
  if (IsWord(kw.Distinct)) {
    distinct = true;
    NextToken();
  }
  RequireLeftParenthesis(2104);
  // The star is taken only for a COUNT without DISTINCT. It gets a node code of its own and a null
  // argument, so code that walks aggregates must not count on an argument being there.
  if (code == ncAggCount && !distinct && IsOperator("*")) {
    NextToken();
    RequireRightParenthesis(2103);
    return std::make_unique<TQTblExprNodeAggregated>(ncAggCountAll, nullptr, false);
  }
  if (IsWord(kw.Distinct)) {
    distinct = true;
    NextToken();
  }
  TQTblExprNodePtr argument = ParseValue();
  if (!argument) RaiseArgumentExpected(2105, OperatorToStr(code));
  // An aggregate directly over another, as in SUM(MAX(a)), is refused while parsing, before a node
  // is built for the outer one.
  if (argument->IsAggregate()) {
    RaiseMisplacedAggregate("the argument of " + std::string(OperatorToStr(code)));
  }
  RequireRightParenthesis(2106);
  return std::make_unique<TQTblExprNodeAggregated>(code, std::move(argument), distinct);
}

}  // namespace vl
