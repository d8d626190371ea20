/*
 * Checks how expression texts become trees, which texts are refused and with what code and place,
 * and that hostile sizes neither exhaust the stack nor take exponential time. ParseText returns
 * the tree in the short form that Render writes, such as =(a,1), or the error. Most cases need no
 * table because parsing comes before binding; just the long flat lists are evaluated as well.
 * Operators without a printable name appear as # and their node type number, so renumbering the
 * node types changes the expected texts.
 */
#include "sql/expression.h"

#include <gtest/gtest.h>

#include <string>

#include "sql/tests/expression_fixture.h"

namespace vl::testing {
namespace {

struct ShapeCase {
  const char* sql;
  const char* tree;
};

// The whole text must be consumed, so a condition that stops early fails here even when the part
// it read has the expected tree.
std::string ConditionTree(const char* sql) {
  Outcome out = ParseText(sql, Kind::Condition, nullptr, false);
  EXPECT_EQ(out.error, 0) << sql << ": " << out.message;
  EXPECT_TRUE(out.consumed_all) << sql;
  return out.tree;
}

// Compares the tree alone and does not ask whether tokens are left, because a value may end before
// the text does.
std::string ValueTree(const char* sql) {
  Outcome out = ParseText(sql, Kind::Value, nullptr, false);
  EXPECT_EQ(out.error, 0) << sql << ": " << out.message;
  return out.tree;
}

TEST(ExpressionParser, BuildsValueTrees) {
  // Subtraction is stored as the addition of a negated term, which lets a chain of + and - share
  // one flat node. In a - b * c the minus goes to the first factor, so 3 - 2 * 3 is computed as 3
  // + (-2 * 3) = -3. A string operand turns + into ||, and parentheses leave no node behind. The
  // shift and bit operators nest from left to right without ranking among themselves. A subquery
  // keeps its text, put together again from tokens, which is why blanks surround the parentheses
  // in max ( a ).
  const ShapeCase cases[] = {
      {"a - b - c", "+(a,-(b),-(c))"},
      {"a - b * c", "+(a,*(-(b),c))"},
      {"-a * b", "*(-(a),b)"},
      {"1 + 2 || 'x'", "||(1,2,'x')"},
      {"'ab' + 'cd'", "||('ab','cd')"},
      {"x | 1", "#69(x,1)"},
      {"x || 1", "||(x,1)"},
      {"7 MOD 3", "MOD(7,3)"},
      {"7 % 3", "MOD(7,3)"},
      {"MOD(7, 3)", "MOD(7,3)"},
      {"1 << 2 SHR 3 ^ 4 & 5", "#68(XOR(SHR(SHL(1,2),3),4),5)"},
      {"~a", "#67(a)"},
      {"!a", "NOT(a)"},
      {"t.[Order Date]", "t.Order Date"},
      {"\"quoted\"", "'quoted'"},
      {"(((('deep'))))", "'deep'"},
      {"SUBSTRING('abcdef' FROM 2 FOR 3)", "#34('abcdef',2,3)"},
      {"SUBSTRING('abcdef', 2, 3)", "#34('abcdef',2,3)"},
      {"POS('c' IN 'abcabc')", "#33('c','abcabc')"},
      {"EXTRACT(MONTH FROM d)", "MONTH(d)"},
      {"EXTRACT(MONTH, d)", "MONTH(d)"},
      {"MONTH(d)", "MONTH(d)"},
      {"LENGTH(x) + 1", "+(#32(x),1)"},
      {"UPPER(x) || 'a'", "||(UPPER(x),'a')"},
      {"COUNT(*)", "COUNT(*)"},
      {"count(DISTINCT a)", "COUNT(a)"},
      {"SUM DISTINCT (a) / 2", "/(SUM(a),2)"},
      {"CAST(a AS VARCHAR)", "#74(a)"},
      {"RANDOM", "RANDOM"},
      {"ISNULL(a, 0) + 1", "+(ISNULL(a,0),1)"},
      {"(SELECT max(a) FROM t WHERE t.b = 'It''s')",
       "SubQuery{SELECT max ( a ) FROM t WHERE t.b = 'It''s'}"},
      {"NULL", "NULL"},
      {"TRUE", "true"},
  };
  for (const ShapeCase& c : cases) EXPECT_EQ(ValueTree(c.sql), c.tree) << c.sql;
}

TEST(ExpressionParser, BuildsConditionTrees) {
  // AND gathers its operands in one flat node, while OR nests in pairs. When a parenthesised AND
  // is extended, its node is reused and the later operand comes first, so (a = 1 AND b = 2) AND c
  // = 3 lists c = 3 before the others. IS UNKNOWN on a condition becomes IS NULL, and IS NOT TRUE
  // or IS NOT FALSE wraps the positive test in NOT. The commas of an IN list may be left out, as
  // in 1 2, 3.
  const ShapeCase cases[] = {
      {"NOT a = 1", "NOT(=(a,1))"},
      {"! a = 1", "NOT(=(a,1))"},
      {"NOT EXISTS (SELECT * FROM t)", "SubQueryExists[NOT]{SELECT * FROM t}"},
      {"a = 1 AND (b LIKE 'x%' OR c IS NULL)", "AND(=(a,1),OR(LIKE(b,'x%'),IS NULL(c)))"},
      {"a = 1 AND b = 2 AND c = 3", "AND(=(a,1),=(b,2),=(c,3))"},
      {"(a = 1 AND b = 2) AND c = 3", "AND(=(c,3),=(a,1),=(b,2))"},
      {"a = 1 OR b = 2 OR c = 3", "OR(OR(=(a,1),=(b,2)),=(c,3))"},
      {"x IN (1 2, 3)", "#10(x,1,2,3)"},
      {"x NOT IN (SELECT id FROM t)", "SubQueryIN[NOT]{SELECT id FROM t}(x)"},
      {"x NOT BETWEEN 1 AND 5", "#13(x,1,5)"},
      {"c < (a + b)", "<(c,+(a,b))"},
      {"a = 1 IS UNKNOWN", "IS NULL(=(a,1))"},
      {"a = 1 IS NOT UNKNOWN", "IS NOT NULL(=(a,1))"},
      {"a = 1 IS NOT FALSE", "NOT(#20(=(a,1)))"},
      {"a = 1 IS FALSE", "#20(=(a,1))"},
      {"a = 1 IS TRUE", "#19(=(a,1))"},
      {"a = 1 IS ! TRUE", "NOT(#19(=(a,1)))"},
      {"a IS NOT NULL", "IS NOT NULL(a)"},
      {"active = TRUE", "=(active,true)"},
      {"TRUE = active", "=(true,active)"},
      {"a == 1 && b != 2", "AND(=(a,1),<>(b,2))"},
      {"YEAR(d) = 2021", "=(YEAR(d),2021)"},
      {"2021 = YEAR(d)", "=(2021,YEAR(d))"},
      {"ISNULL(c)", "ISNULL(c)"},
      {"ISNULL(c, 0) = 0", "=(ISNULL(c,0),0)"},
      {"b NOT LIKE NULL", "NOT LIKE(b,NULL)"},
  };
  for (const ShapeCase& c : cases) EXPECT_EQ(ConditionTree(c.sql), c.tree) << c.sql;
}

TEST(ExpressionParser, LeavesTheTokenAfterTheValueToTheCaller) {
  // Of «'ab' * 2» only 'ab' is the value.
  Outcome out = ParseText("'ab' * 2", Kind::Value, nullptr, false);
  EXPECT_EQ(out.tree, "'ab'");
  EXPECT_FALSE(out.consumed_all);
  // Nothing readable: the expression stays empty.
  out = ParseText("FROM t", Kind::Value, nullptr, false);
  // Code 0 with an empty tree tells a caller that no value starts here, which differs from a value
  // that starts and then breaks off.
  EXPECT_EQ(out.error, 0);
  EXPECT_EQ(out.tree, "");
}

// An empty message_part matches every message, so such a case checks the code alone. Code -1 means
// an engine exception that is not a QTblException.
struct ErrorCase {
  const char* sql;
  Kind kind;
  int32_t code;
  const char* message_part;
};

TEST(ExpressionParser, RaisesSyntaxErrorsWithTheirPlace) {
  const ErrorCase cases[] = {
      {"x BETWEEN 1 && 5", Kind::Condition, 1041, "'x' found at line 1, column 1"},
      {"(a + b) > c", Kind::Condition, 1041, ""},
      {"a = 1 IS NULL", Kind::Condition, 1044, "Token 'TRUE, FALSE or UNKNOWN' expected, but 'NULL'"},
      {"a = 1 IS ALL", Kind::Condition, 1044, "'ALL' found at line 1, column 10"},
      {"a = 1 IS MAYBE", Kind::Condition, 1042, "'MAYBE' found at line 1, column 10"},
      {"a = 1 IS NOT 5", Kind::Condition, 1043, ""},
      {"active", Kind::Condition, 1041, ""},
      {"active IS TRUE", Kind::Condition, 1041, ""},
      {"YEAR(d) + 1 = 2022", Kind::Condition, 1041, ""},
      {"SYSDATE - 1 > d", Kind::Condition, 1041, ""},
      {"a = 1 OR", Kind::Condition, 1041, ""},
      {"a = 1 OR\n  b", Kind::Condition, 1041, "'b' found at line 2, column 3"},
      {"(a = 1 b)", Kind::Condition, 2111, "'b' found at line 1, column 8"},
      {"a = (1 + 2", Kind::Condition, 1, ""},  // the lexer's unclosed "("
      {"a = (1 + 2 3)", Kind::Condition, 2111, "'3' found at line 1, column 12"},
      {"a * ", Kind::Value, 1042, "'*' found at line 1, column 3"},
      {"'a' || ", Kind::Value, 1042, ""},
      {"a IN (1, FROM)", Kind::Condition, 1042, "'FROM' found at line 1, column 10"},
      {"b LIKE", Kind::Condition, 1042, ""},
      {"EXTRACT(MONTH d)", Kind::Value, 75, "'d' found at line 1, column 15"},
      {"RANDOM()", Kind::Value, 79, "function 'RANDOM' at line 1, column 8"},
      {"MOD(7)", Kind::Value, 81, "Token ',' expected, but ')'"},
      {"POWER(7, )", Kind::Value, 82, ""},
      {"ROUND(7, )", Kind::Value, 83, ""},
      {"ABS 1", Kind::Value, 78, ""},
      {"ABS(1, 2)", Kind::Value, 80, ""},
      {"CAST(a AS BLOB)", Kind::Value, 2115, "specified type: 'unknown'"},
      {"CAST(a AS INTEGER", Kind::Value, 1, ""},
      {"UPPER 'a'", Kind::Value, 2094, ""},
      {"UPPER()", Kind::Value, 2096, "function 'UPPER', but ')'"},
      {"UPPER('a' 'b')", Kind::Value, 2095, ""},
      {"SUBSTRING('abc' 2)", Kind::Value, 2128, "Token ',' or 'from' expected"},
      {"SUBSTRING('abc', 2 3)", Kind::Value, 2130, ""},
      {"SUBSTRING('abc', )", Kind::Value, 2129, ""},
      {"TOSTRING(d, YYYY)", Kind::Value, 2144, ""},
      {"TODATE('2020' 'YYYY')", Kind::Value, 2143, ""},
      {"POS('a' 'b')", Kind::Value, 2135, ""},
      {"LENGTH()", Kind::Value, 2138, ""},
      {"ISNULL()", Kind::Value, 66, ""},
      {"COUNT(* a)", Kind::Value, 2103, ""},
      {"MAX a", Kind::Value, 2104, ""},
      {"SUM()", Kind::Value, 2105, "function 'SUM'"},
      {"AVG(a b)", Kind::Value, 2106, ""},
      {"LASTAUTOINC(MEMORY 5)", Kind::Value, 2152, ""},
      {"LASTAUTOINC(t PASSWORD 5)", Kind::Value, 2153, ""},
      {"LASTAUTOINC t", Kind::Value, 2155, ""},
      {"99999999999999999999", Kind::Value, -1, "not a valid integer value"},
  };
  for (const ErrorCase& c : cases) {
    const Outcome out = ParseText(c.sql, c.kind, nullptr, false);
    EXPECT_EQ(out.error, c.code) << c.sql << ": " << out.message << " / " << out.tree;
    EXPECT_NE(out.message.find(c.message_part), std::string::npos) << c.sql << ": " << out.message;
  }
}

TEST(ExpressionParser, AnExpressionAskedForAtTheEndRaises1039WithTheLastLine) {
  TQuorLexer lexer("a\n = 1");
  ASSERT_TRUE(lexer.NextCommand());
  TToken token;
  // Drains the lexer, so that the parse below starts with no current token and has to take the
  // line for its message from the last one read.
  while (lexer.GetNextToken(token)) {
  }
  TQTblExpression expression(&lexer);
  try {
    expression.ParseSearchCondition();
    FAIL();
  } catch (const QTblException& e) {
    EXPECT_EQ(e.NativeError(), 1039);
    EXPECT_NE(e.Message().find("at line 2"), std::string::npos) << e.Message();
  }
}

// Callers have to choose between ParseValueExpression and ParseSearchCondition; the general entry
// point throws.
TEST(ExpressionParser, ParseItselfIsNotSupported) {
  TQuorLexer lexer("1");
  TQTblExpression expression(&lexer);
  EXPECT_THROW(expression.Parse(), Exception);
}

std::string Repeat(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// Nesting within the bound parses; beyond it raises 1042 instead of running
// out of stack, whatever rule nests.
TEST(ExpressionParser, BoundsNesting) {
  // Parentheses around values, parentheses around conditions and function calls are tried
  // separately, since each nests through its own rule. A lower bound that refuses these depths
  // would break texts that are accepted now.
  const std::string nested_ok = Repeat("(", 60) + "'s'" + Repeat(")", 60);
  EXPECT_EQ(ParseText(nested_ok, Kind::Value, nullptr, false).tree, "'s'");
  const std::string conditions_ok = Repeat("(", 60) + "a = 1" + Repeat(")", 60);
  EXPECT_EQ(ParseText(conditions_ok, Kind::Condition, nullptr, false).tree, "=(a,1)");
  const std::string calls_ok = "a = " + Repeat("ABS(", 120) + "1" + Repeat(")", 120);
  EXPECT_EQ(ParseText(calls_ok, Kind::Condition, nullptr, false).error, 0);

  // Each text repeats one nesting construct 5000 times. Several are not conditions at all, yet the
  // depth error 1042 must come out and not the 1041 of an ordinary non-condition, so the bound has
  // to hold through every alternative the parser tries.
  const std::string too_deep[] = {
      Repeat("(", 5000) + "1" + Repeat(")", 5000),
      Repeat("(", 5000) + "a = 1" + Repeat(")", 5000),
      Repeat("UPPER(", 5000) + "'a'" + Repeat(")", 5000),
      Repeat("ABS(", 5000) + "1" + Repeat(")", 5000),
      Repeat("SUBSTRING(", 5000) + "'a'" + Repeat(", 1)", 5000),
      "a = " + Repeat("ISNULL(", 5000) + "1" + Repeat(")", 5000),
  };
  for (const std::string& sql : too_deep) {
    const Outcome out = ParseText(sql, Kind::Condition, nullptr, false);
    EXPECT_EQ(out.error, 1042) << sql.substr(0, 20) << ": " << out.message;
  }
}

// Long flat lists stay flat; long chains that would make a deep tree are
// refused rather than evaluated by deep recursion.
TEST(ExpressionParser, BoundsLongChains) {
  std::string sum = "1";
  std::string in = "a IN (0";
  for (int i = 0; i < 20000; ++i) {
    sum += " + 1";
    in += ", " + std::to_string(i);
  }
  auto t = MakeTable();
  // The 20001 ones fit in a single + node, so evaluating them needs no deep recursion. The IN list
  // holds 0 to 19999 and therefore contains the 3 that a has in the first row.
  EXPECT_EQ(ParseText(sum, Kind::Value, t.get(), true).value, "Integer:20001");
  EXPECT_EQ(ParseText(in + ")", Kind::Condition, t.get(), true).value, "Boolean:true");

  // OR and * nest in pairs, so 20000 of them would give a tree about as many levels deep. The
  // parser must refuse them with 1042 while it builds the tree.
  std::string ors = "a = 0";
  std::string products = "1";
  for (int i = 0; i < 20000; ++i) {
    ors += " OR a = 1";
    products += " * 1";
  }
  EXPECT_EQ(ParseText(ors, Kind::Condition, nullptr, false).error, 1042);
  EXPECT_EQ(ParseText(products, Kind::Value, nullptr, false).error, 1042);
}

// Every value alternative re-reads a nested string constant; parsing it must
// not take twice as long for every level.
TEST(ExpressionParser, BacktrackingStaysPolynomial) {
  // If each of the 100 levels doubled the work, the parse would need about 2 to the power of 100
  // steps, so a regression shows as a test that does not finish and not as a wrong tree.
  const std::string nested = Repeat("(", 100) + "'s'" + Repeat(")", 100) + " || 'x'";
  EXPECT_EQ(ParseText(nested, Kind::Value, nullptr, false).tree, "||('s','x')");
  // Opens 60 condition levels and then 60 value levels, closed together by the 120 parentheses at
  // the end, so that retries in one rule could multiply those in the other.
  const std::string in_condition =
      Repeat("(", 60) + "b LIKE " + Repeat("(", 60) + "'%'" + Repeat(")", 120);
  EXPECT_EQ(ParseText(in_condition, Kind::Condition, nullptr, false).tree, "LIKE(b,'%')");
}

}  // namespace
}  // namespace vl::testing
