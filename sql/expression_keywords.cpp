/*
 * Looks up the reserved-word number of each word the expression grammar tests for, once, and keeps
 * the numbers in one shared table. The grammar rules reach it through ExpressionKeywords() and
 * compare the current token with its members, so they test numbers instead of spelling out words
 * at each token.
 */
#include "sql/expression_keywords.h"

#include <string_view>

#include "sql/reserved_word_lookup.h"

namespace vl {

namespace {

uint16_t Number(std::string_view word) { return ReservedWordNumber(word); }

}  // namespace

// The DateParts entries are told apart by position alone, from YEAR at 0 through HOUR at 8 to
// MSECOND at 11. Inserting or moving a word shifts the index of those after it.
TExpressionKeywords::TExpressionKeywords()
    : And(Number("AND")), As(Number("AS")), Avg(Number("AVG")), Between(Number("BETWEEN")),
      Cast(Number("CAST")), Count(Number("COUNT")), CurrentDate(Number("CURRENT_DATE")),
      CurrentTime(Number("CURRENT_TIME")), CurrentTimestamp(Number("CURRENT_TIMESTAMP")),
      Distinct(Number("DISTINCT")), Exists(Number("EXISTS")), Extract(Number("EXTRACT")),
      False(Number("FALSE")), For(Number("FOR")), From(Number("FROM")), In(Number("IN")),
      Is(Number("IS")), IsNull(Number("ISNULL")), Like(Number("LIKE")), Lower(Number("LOWER")),
      Max(Number("MAX")), Memory(Number("MEMORY")), Min(Number("MIN")), Not(Number("NOT")),
      Null(Number("NULL")), Or(Number("OR")), Password(Number("PASSWORD")),
      Position(Number("POSITION")), Select(Number("SELECT")), Substring(Number("SUBSTRING")),
      Sum(Number("SUM")), Trim(Number("TRIM")), True(Number("TRUE")),
      Unknown(Number("UNKNOWN")), Upper(Number("UPPER")), LastAutoInc(Number("LASTAUTOINC")),
      LTrim(Number("LTRIM")), RTrim(Number("RTRIM")), Pos(Number("POS")),
      Length(Number("LENGTH")), SysDate(Number("SYSDATE")), Now(Number("NOW")),
      ToDate(Number("TODATE")), ToString(Number("TOSTRING")), Abs(Number("ABS")),
      Ceiling(Number("CEILING")), Ceil(Number("CEIL")), Floor(Number("FLOOR")),
      Mod(Number("MOD")), Power(Number("POWER")), Pow(Number("POW")), Random(Number("RANDOM")),
      Rand(Number("RAND")), Round(Number("ROUND")), Sign(Number("SIGN")),
      Truncate(Number("TRUNCATE")), Trunc(Number("TRUNC")), Shl(Number("SHL")),
      Shr(Number("SHR")), Xor(Number("XOR")), Hex(Number("HEX")),
      DateParts{Number("YEAR"),    Number("QUARTER"),   Number("MONTH"),   Number("DAY"),
                Number("WEEKDAY"), Number("DAYOFWEEK"), Number("DAYNAME"), Number("MONTHNAME"),
                Number("HOUR"),    Number("MINUTE"),    Number("SECOND"),  Number("MSECOND")} {}

const TExpressionKeywords& ExpressionKeywords() {
  // Built on the first call and not at program start, so the word lookups wait until an expression
  // needs them. C++ runs this initialization once, even when several threads make the first call
  // together, and the table is const afterwards.
  static const TExpressionKeywords keywords;
  return keywords;
}

}  // namespace vl
