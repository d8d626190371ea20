/*
 * Evaluates SQL function calls as single expressions against a small fixture table and compares
 * each result, or its error code, with an expected text. Most tests hand a list of cases to Check,
 * which parses each one on a chosen row and renders the outcome as one string. Tests whose results
 * vary or need a closer look call ParseText themselves and inspect parts of the value or the
 * message. One test skips the parser and evaluates a date node directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "sql/expr_node_date_function.h"
#include "sql/tests/expression_fixture.h"

namespace vl::testing {
namespace {

// The expected text holds the type as well as the value, so a result that turns from Integer:3
// into LargeInt:3 fails. A null keeps its type after the colon, as in null:String, or reads
// null:unknown where it has none.
struct FunctionCase {
  const char* sql;
  const char* expected;  // Show() of the value, or "error <code>"
};

// Row 0 of the table: a 3, b 'abc', c null, d Sunday 2021-03-14
// 10:20:30.456, f 2.5, w u"wide", s null.
void Check(std::initializer_list<FunctionCase> cases, size_t row = 0) {
  // All cases of one call share this table and the row set here, so an expression must not move
  // the row or later cases would read other values.
  auto table = MakeTable();
  table->SetRow(row);
  for (const FunctionCase& c : cases) {
    const Outcome out = ParseText(c.sql, Kind::Value, table.get(), true);
    const std::string got = out.error != 0 ? "error " + std::to_string(out.error) : out.value;
    EXPECT_EQ(got, c.expected) << c.sql << " " << out.message;
    // Leftover text matters only on success: a failed parse may stop early, but a value computed
    // from just the front of the text must not pass.
    EXPECT_TRUE(out.error != 0 || out.consumed_all) << c.sql;
  }
}

TEST(SqlFunctions, StringFunctions) {
  // Positions count from 1 and in characters, not bytes, so POS('ü', 'äöü') is 3. A start below 1
  // acts as 1: SUBSTRING('abc', -5, 2) still gives ab. An empty result comes back as a null
  // String. The case with 2147483647 twice guards the sum of start and length, which does not fit
  // in 32 signed bits.
  Check({
      {"SUBSTRING('abcdef' FROM 2 FOR 3)", "String:bcd"},
      {"SUBSTRING('abcdef', 2, 3)", "String:bcd"},
      {"SUBSTRING('abc', 2)", "String:bc"},
      {"SUBSTRING('abc', 0, 2)", "String:ab"},
      {"SUBSTRING('abc', -5, 2)", "String:ab"},
      {"SUBSTRING('abc', 5)", "null:String"},
      {"SUBSTRING('abc', 2, -1)", "null:String"},
      {"SUBSTRING('abc', 2147483647, 2147483647)", "null:String"},
      {"SUBSTRING('äöü', 2, 1)", "String:ö"},
      {"SUBSTRING(w, 2, 2)", "WideString:id"},
      {"SUBSTRING(s, 1)", "null:String"},
      {"SUBSTRING('abc', 'x')", "error 2129"},
      {"SUBSTRING('abc', f)", "error 2107"},
      {"SUBSTRING('abc', 1, 1.5)", "error 2107"},
      {"SUBSTRING(a || '', c)", "error 2107"},
      {"POS('c' IN 'abcabc')", "Integer:3"},
      {"POSITION('x', 'abc')", "Integer:0"},
      {"POS('ü', 'äöü')", "Integer:3"},
      {"POS('d', w)", "Integer:3"},
      {"POS(s, b)", "Integer:0"},
      {"LENGTH(s)", "Integer:0"},
      {"LENGTH(b)", "Integer:3"},
      {"LENGTH('äöü')", "Integer:3"},
      {"LENGTH(w)", "Integer:4"},
      {"LENGTH(CAST(a AS INTEGER))", "error 2121"},
      {"UPPER(b)", "String:ABC"},
      {"UPPER(s)", "null:String"},
      {"LOWER('ÄBC')", "String:äbc"},
      {"UPPER(a)", "String:3"},
      {"TRIM('  x \t')", "String:x"},
      {"LTRIM('  x ')", "String:x "},
      {"RTRIM('  x ')", "String:  x"},
      {"TRIM('   ')", "null:String"},
  });
}

TEST(SqlFunctions, NumericFunctions) {
  // POWER stays integral when the exponent is whole, even if written 3.0, and fails when the
  // result outgrows 64 bits, as 2 to the 70th does. HEX of a text gives the codes of its
  // characters, so 'AB' becomes 4142.
  Check({
      {"ABS(-3)", "Integer:3"},
      {"ABS(c)", "null:unknown"},
      {"CEILING(2.1)", "Integer:3"},
      {"CEIL(-2.1)", "Integer:-2"},
      {"FLOOR(2.9)", "Integer:2"},
      {"FLOOR(1e300)", "error 2093"},
      {"SIGN(-5)", "Integer:-1"},
      {"MOD(7, 3)", "LargeInt:1"},
      {"MOD(7, 0)", "error -1"},
      {"POWER(2, 10)", "LargeInt:1024"},
      {"POW(2.0, 0.5)", "Float:1.4142135623731"},
      {"POWER(2, 70)", "error -1"},
      // A fractional exponent takes the Float power, also for an integer base.
      {"POWER(4, 0.5)", "Float:2"},
      {"POWER(a, 0.5)", "Float:1.73205080756888"},
      {"POWER(2, 3.0)", "LargeInt:8"},
      // Integers stay as they are; halves round away from zero.
      {"ROUND(2.5)", "LargeInt:3"},
      {"ROUND(-2.5)", "LargeInt:-3"},
      {"ROUND(-2.7)", "LargeInt:-3"},
      {"ROUND(-2.4)", "LargeInt:-2"},
      {"ROUND(a)", "Integer:3"},
      {"ROUND(a, 2)", "Integer:3"},
      {"ROUND(9000000000)", "LargeInt:9000000000"},
      {"TRUNCATE(-7)", "Integer:-7"},
      {"TRUNC(a, 1)", "Integer:3"},
      {"ROUND(2.345, 2)", "Float:2.35"},
      {"ROUND(-2.345, 2)", "Float:-2.35"},
      {"TRUNCATE(2.345, 2)", "Float:2.34"},
      {"TRUNC(-2.7)", "LargeInt:-2"},
      {"HEX(255)", "String:000000FF"},
      {"HEX(255, 2)", "String:0x000000ff"},
      {"HEX('AB')", "String:4142"},
      {"ROUND(c)", "null:unknown"},
  });
}

TEST(SqlFunctions, RandomStaysInItsRange) {
  auto table = MakeTable();
  for (int i = 0; i < 50; ++i) {
    const Outcome unit = ParseText("RANDOM", Kind::Value, table.get(), true);
    // The prefix is asserted before it is cut off, since std::stod would throw or misread the rest
    // of a value of another type.
    ASSERT_EQ(unit.value.substr(0, 6), "Float:");
    const double d = std::stod(unit.value.substr(6));
    EXPECT_TRUE(d >= 0 && d < 1) << d;
    const Outcome ten = ParseText("RAND(10)", Kind::Value, table.get(), true);
    ASSERT_EQ(ten.value.substr(0, 9), "LargeInt:");
    const int n = std::stoi(ten.value.substr(9));
    // The argument is an exclusive upper bound: RAND(10) may give 0 to 9 but not 10.
    EXPECT_TRUE(n >= 0 && n <= 9) << n;
  }
}

TEST(SqlFunctions, DateFunctions) {
  // WEEKDAY numbers this Sunday 1 and DAYOFWEEK numbers it 7. Adding to a date adds days: d + 150
  // is 11 August, hence VIII, and 0.07 of a day is about 1 hour 41 minutes, which takes 10:20:30
  // to 12:01 PM. Text and integers are refused with 2140 rather than converted, and dates moved
  // out of range raise 2093.
  Check({
      {"YEAR(d)", "Word:2021"},
      {"EXTRACT(QUARTER FROM d)", "Word:1"},
      {"MONTH(d)", "Word:3"},
      {"DAY(d)", "Word:14"},
      {"WEEKDAY(d)", "Word:1"},
      {"DAYOFWEEK(d)", "Word:7"},
      {"DAYNAME(d)", "String:Sunday"},
      {"MONTHNAME(d)", "String:March"},
      {"HOUR(d)", "Word:10"},
      {"MINUTE(d)", "Word:20"},
      {"SECOND(d)", "Word:30"},
      {"MSECOND(d)", "Word:456"},
      {"YEAR(c)", "null:Word"},
      {"DAYNAME(c)", "null:String"},
      {"YEAR(b)", "error 2140"},
      {"YEAR(a)", "error 2140"},
      {"TOSTRING(d, 'YYYY-MM-DD HH24:NN')", "String:2021-03-14 10:20"},
      {"TOSTRING(c, 'YYYY')", "null:String"},
      {"TOSTRING(b, 'YYYY')", "error 2140"},
      {"TODATE('2020-02-29', 'YYYY-MM-DD')", "DateTime:2020-02-29"},
      {"TODATE('2020-02-30', 'YYYY-MM-DD')", "error -1"},
      {"TODATE('20x0-01-01', 'YYYY-MM-DD')", "error -1"},
      {"TODATE(s, 'YYYY')", "null:DateTime"},
      {"TODATE('14 March 2021', 'DD MONTH YYYY')", "DateTime:2021-03-14"},
      {"TODATE('Sunday 14-MAR-2021', 'DAY DD-MON-YYYY')", "DateTime:2021-03-14"},
      {"TODATE('Sun, 14 Mar 2021 12:05 AM', 'DY, DD MON YYYY HH12:NN AMPM')",
       "DateTime:2021-03-14 00:05:00"},
      {"TOSTRING(d + 150, 'RM')", "String:VIII"},
      {"TOSTRING(d + 0.07, 'HH12:NN AMPM')", "String:12:01 PM"},
      {"YEAR(d + 1e9)", "error 2093"},
      {"TOSTRING(d - 1e9, 'YYYY')", "error 2093"},
      {"MONTH(CAST(-1e9 AS DATETIME))", "error 2093"},
  });
  // Row 1 holds another date, which shows that values come from the row that was set. The double
  // quotes make Order Date a column name, not a text.
  Check({{"YEAR(d)", "Word:1999"}, {"TOSTRING(\"Order Date\", 'YYYY')", "error 2140"}}, 1);
}

TEST(SqlFunctions, CurrentDateAndTimeAreNow) {
  auto table = MakeTable();
  // Read ahead of the three expressions, so the date comparison holds only if midnight does not
  // fall in between.
  const double before = CurrentLocalDateTime();
  const Outcome now = ParseText("SYSDATE", Kind::Value, table.get(), true);
  const Outcome date = ParseText("CURRENT_DATE", Kind::Value, table.get(), true);
  const Outcome time = ParseText("CURRENT_TIME", Kind::Value, table.get(), true);
  // Only the type is checked here and for CURRENT_TIME, because the clock moves on between the
  // calls.
  EXPECT_EQ(now.value.substr(0, 9), "DateTime:");
  EXPECT_EQ(date.value, "Date:" + DateToStr(before)) << "unless run across midnight";
  EXPECT_EQ(time.value.substr(0, 5), "Time:");
}

// A date part without an argument (a node built by hand) is an error, not a
// read of nothing.
TEST(SqlFunctions, DatePartWithoutArgumentRaises70) {
  TQTblExprNodeDateFunction node(ncYear);
  try {
    node.Evaluate(nullptr);
    // FAIL records the failure and returns without throwing, so the handler below runs only for an
    // exception from Evaluate.
    FAIL();
  } catch (const QTblException& e) {
    EXPECT_EQ(e.NativeError(), 70);
    EXPECT_NE(e.Message().find("SQL function YEAR"), std::string::npos);
  }
}

TEST(SqlFunctions, IsNullAndCast) {
  // ISNULL with two arguments objects to mismatched types only when it needs the second: a is 3,
  // so ISNULL(a, 'text') gives 3, while the null c raises 68. With one argument it is a null test
  // and gives a Boolean.
  Check({
      {"ISNULL(c, 5)", "Integer:5"},
      {"ISNULL(a, 5)", "Integer:3"},
      {"ISNULL(a, 'text')", "Integer:3"},
      {"ISNULL(c, 'text')", "error 68"},
      {"ISNULL(s, b)", "String:abc"},
      {"ISNULL(c)", "Boolean:true"},
      {"CAST(a AS VARCHAR)", "String:3"},
      {"CAST('12' AS SMALLINT) + 1", "Integer:13"},
      {"CAST('x' AS INTEGER)", "error 2093"},
      {"CAST(NULL AS DATE)", "null:Date"},
      {"CAST(f AS BOOLEAN)", "Boolean:true"},
      {"LASTAUTOINC(t)", "error -1"},
      {"LASTAUTOINC()", "error -1"},
  });
  // The temporary table lives until the end of this statement, long enough for the parse; only the
  // outcome is read afterwards.
  const Outcome out = ParseText("ISNULL(c, 'text')", Kind::Value, MakeTable().get(), true);
  EXPECT_NE(out.message.find("Types mismatches in SQL function ISNULL: 3, 1"), std::string::npos)
      << out.message;
}

TEST(SqlFunctions, SubQueriesNeedADataset) {
  for (const char* sql : {"(SELECT a FROM t)", "a IN (SELECT a FROM t)", "EXISTS (SELECT a FROM t)"}) {
    // The opening parenthesis marks the scalar sub-query, which is parsed as a value; the IN and
    // EXISTS forms are conditions.
    const bool value = sql[0] == '(';
    const Outcome out = ParseText(sql, value ? Kind::Value : Kind::Condition, MakeTable().get(), true);
    // Any of the three codes passes for any form, so the test does not tie a form to its code; the
    // message text is required of all of them.
    EXPECT_TRUE(out.error == 55 || out.error == 58 || out.error == 59) << sql << out.message;
    EXPECT_NE(out.message.find("Query component supplied to Expression is nil"), std::string::npos);
  }
}

}  // namespace
}  // namespace vl::testing
