/*
 * Evaluates SQL expression texts against the two-row fake table and compares the outcome with
 * short strings such as Integer:3 or null:Float, so that a case pins type, null state and value
 * together. Table-driven cases go through ParseText, which lexes, parses, binds and evaluates in
 * one call and turns exceptions into codes. Tests that need those steps apart, to evaluate one
 * expression several times or to ask for its type without a value, drive TQuorLexer and
 * TQTblExpression themselves. The order is then NextCommand, the parse, Bind, and last the
 * evaluation or the type query.
 */
#include "sql/expression.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "sql/param_source.h"
#include "sql/tests/expression_fixture.h"

namespace vl::testing {
namespace {

struct EvalCase {
  const char* sql;
  Kind kind;
  const char* expected;  // Show() of the result, or "error <code>"
};

// An error returns before the check for unread tokens, because a parse that throws leaves
// consumed_all false and would add a second, misleading failure. A text that parses to nothing
// gives an empty string, which matches no expected text.
std::string Evaluate(const char* sql, Kind kind, FakeOperator& table) {
  const Outcome out = ParseText(sql, kind, &table, true);
  if (out.error != 0) return "error " + std::to_string(out.error);
  EXPECT_TRUE(out.consumed_all) << sql;
  return out.value;
}

// The cases of one call share a table and a row. In row 0, the default, a is 3, b is 'abc', f is
// 2.5, w is 'wide', c and s are null, and d equals Order Date; the expected texts below depend on
// these values.
void Check(std::initializer_list<EvalCase> cases, size_t row = 0) {
  auto table = MakeTable();
  table->SetRow(row);
  for (const EvalCase& c : cases) {
    EXPECT_EQ(Evaluate(c.sql, c.kind, *table), c.expected) << c.sql;
  }
}

constexpr Kind V = Kind::Value;
constexpr Kind C = Kind::Condition;

TEST(ExpressionEval, ComparisonsAreCaseSensitiveAndNullAware) {
  // A comparison with a null operand gives a null Boolean, even NULL = NULL, while IS NULL gives
  // true or false. The prefixes t and x reach the same column because MakeTable creates the table
  // with both names.
  Check({
      {"1 = NULL", C, "null:Boolean"},
      {"NULL = NULL", C, "null:Boolean"},
      {"1 <> NULL", C, "null:Boolean"},
      {"NULL IS NULL", C, "Boolean:true"},
      {"'a' = 'A'", C, "Boolean:false"},
      {"a = 3", C, "Boolean:true"},
      {"a == 3.0", C, "Boolean:true"},
      {"a != 3", C, "Boolean:false"},
      {"a >= 3 AND a <= 3 AND a > 2 AND a < 4", C, "Boolean:true"},
      {"b > 'abb'", C, "Boolean:true"},
      {"c = 1", C, "null:Boolean"},
      {"c IS NULL AND s IS NULL AND w IS NOT NULL", C, "Boolean:true"},
      {"t.a = x.a", C, "Boolean:true"},
      {"[Order Date] = d", C, "Boolean:true"},
  });
}

TEST(ExpressionEval, LogicFollowsTheNullRules) {
  // BETWEEN behaves as two comparisons joined by AND: 5 BETWEEN NULL AND 4 is null AND false,
  // hence false, while 3 BETWEEN NULL AND 4 is null AND true, hence null. IN behaves as a chain of
  // ORs, so a match wins over a null item, but without a match a null item makes the result null,
  // and NOT IN keeps that null. LIKE differs from the comparisons: the null s still matches '%'.
  Check({
      // False wins over null on either side of AND.
      {"NULL = 1 AND FALSE", C, "Boolean:false"},
      {"FALSE AND NULL = 1", C, "Boolean:false"},
      {"c = 1 AND a = 2", C, "Boolean:false"},
      {"NOT (c = 1 AND a = 2)", C, "Boolean:true"},
      {"c = 1 AND a = 3", C, "null:Boolean"},
      {"a = 3 AND c = 1 AND TRUE", C, "null:Boolean"},
      {"NULL = 1 OR TRUE", C, "Boolean:true"},
      {"NULL = 1 OR FALSE", C, "null:Boolean"},
      {"NOT c = 1", C, "null:Boolean"},
      {"NOT a = 1", C, "Boolean:true"},
      {"3 IN (1, NULL, 3)", C, "Boolean:true"},
      {"2 IN (1, NULL, 3)", C, "null:Boolean"},
      {"NULL IN (1)", C, "null:Boolean"},
      {"2 NOT IN (1, 3)", C, "Boolean:true"},
      {"2 NOT IN (1, NULL)", C, "null:Boolean"},
      {"5 BETWEEN 1 AND 5", C, "Boolean:true"},
      {"5 BETWEEN NULL AND 4", C, "Boolean:false"},
      {"3 BETWEEN NULL AND 4", C, "null:Boolean"},
      {"0 NOT BETWEEN 1 AND 5", C, "Boolean:true"},
      {"'abc' LIKE 'A%'", C, "Boolean:false"},
      {"'abc' LIKE 'a_c'", C, "Boolean:true"},
      {"s LIKE '%'", C, "Boolean:true"},
      {"b NOT LIKE '%z'", C, "Boolean:true"},
      {"w LIKE 'w%'", C, "Boolean:true"},
      {"a LIKE 3", C, "error 2114"},
      {"c = 1 IS UNKNOWN", C, "Boolean:true"},
      // IS [NOT] TRUE and IS [NOT] FALSE are never null.
      {"a = 3 IS TRUE", C, "Boolean:true"},
      {"a = 4 IS TRUE", C, "Boolean:false"},
      {"c = 1 IS TRUE", C, "Boolean:false"},
      {"c = 1 IS FALSE", C, "Boolean:false"},
      {"c = 1 IS NOT TRUE", C, "Boolean:true"},
      {"c = 1 IS NOT FALSE", C, "Boolean:true"},
      {"a = 4 IS FALSE", C, "Boolean:true"},
      {"a = 3 IS NOT FALSE", C, "Boolean:true"},
      {"a = 3 IS ! TRUE", C, "Boolean:false"},
      {"NOT (c = 1 IS TRUE)", C, "Boolean:true"},
  });
}

TEST(ExpressionEval, ArithmeticGoesThroughTypedValues) {
  // The type is checked along with the number: 7 / 2 stays Integer and truncates to 3, while MOD
  // gives a LargeInt that takes the sign of the dividend. In 1 + 2 || 'x' the numbers are added
  // before the text is joined, giving 3x and not 12x. Code -1 stands for an engine exception other
  // than QTblException; (-2147483647 - 1) / -1 raises one because 2147483648 does not fit a 32-bit
  // Integer.
  Check({
      {"a - 1 - 1", V, "Integer:1"},
      {"a - 2 * 3", V, "Integer:-3"},
      {"-a * 2", V, "Integer:-6"},
      {"7 / 2", V, "Integer:3"},
      {"7.0 / 2", V, "Float:3.5"},
      {"7 % 3", V, "LargeInt:1"},
      {"-7 MOD 3", V, "LargeInt:-1"},
      {"6 & 3", V, "Integer:2"},
      {"6 | 3", V, "Integer:7"},
      {"6 ^ 3", V, "Integer:5"},
      {"1 << 4", V, "Integer:16"},
      {"256 SHR 4", V, "Integer:16"},
      // Integer literals beyond 32 bits are Largeint.
      {"4294967296", V, "LargeInt:4294967296"},
      {"-2147483649", V, "LargeInt:-2147483649"},
      {"2147483647", V, "Integer:2147483647"},
      {"$FFFFFFFFFF", V, "LargeInt:1099511627775"},
      {"a + 3000000000", V, "LargeInt:3000000003"},
      {"~0", V, "Integer:-1"},
      // A null operand makes a sum null wherever it stands.
      {"a + c", V, "null:Integer"},
      {"c + a", V, "null:Integer"},
      {"1 + a - c", V, "null:Integer"},
      {"5 + c", V, "null:Integer"},
      {"f + c + 1", V, "null:Float"},
      {"b + s", V, "null:String"},
      {"f * 2", V, "Float:5"},
      {"1 / 0", V, "error -1"},
      {"1.5 / 0", V, "error -1"},
      {"1 % 0", V, "error -1"},
      {"-2147483647 - 1", V, "Integer:-2147483648"},
      {"(-2147483647 - 1) / -1", V, "error -1"},
      {"b || '-' || a", V, "String:abc-3"},
      {"'ab' + 'cd'", V, "String:abcd"},
      {"1 + 2 || 'x'", V, "String:3x"},
      {"s || s", V, "null:String"},
      // Concatenation skips null operands on either side.
      {"'x' || s", V, "String:x"},
      {"s || 'x'", V, "String:x"},
      {"s || b || s || '!'", V, "String:abc!"},
      {"'a' || '' || 'b'", V, "String:ab"},
  });
}

// A parameter reads as the literal of its value: a null one as a null, a
// Boolean one as TRUE or FALSE, a large integer as a Largeint.
TEST(ExpressionEval, ParametersReadAsTheirValues) {
  // Answers every parameter name with the same value, so the name p in the texts carries no
  // meaning.
  class OneParam : public TParamSource {
   public:
    explicit OneParam(TParamValue value) : value_(std::move(value)) {}
    bool FindParam(std::string_view, TParamValue& value) const override {
      value = value_;
      return true;
    }

   private:
    TParamValue value_;
  };
  // Text holds the value for the Boolean and integer types, as in "9000000000", which a 32-bit
  // field could not carry. Null parameters need just their type, which shows up again in results
  // such as null:Float.
  const auto param = [](TFieldType type, bool null, std::string text = "", double number = 0) {
    TParamValue value;
    value.DataType = type;
    value.IsNull = null;
    value.Text = std::move(text);
    value.Number = number;
    return value;
  };
  const struct {
    TParamValue value;
    const char* sql;
    Kind kind;
    const char* expected;
  } cases[] = {
      {param(ftFloat, true), ":p", V, "null:Float"},
      {param(ftCurrency, true), ":p IS NULL", C, "Boolean:true"},
      {param(ftFloat, true), "f = :p", C, "null:Boolean"},
      {param(ftDate, true), ":p IS NULL", C, "Boolean:true"},
      {param(ftTime, true), ":p IS NULL", C, "Boolean:true"},
      {param(ftInteger, true), "a + :p", V, "null:Integer"},
      {param(ftBoolean, false, "True"), ":p", V, "Boolean:true"},
      {param(ftBoolean, false, "False"), "a = 3 AND :p", C, "Boolean:false"},
      {param(ftBoolean, true), ":p IS NULL", C, "Boolean:true"},
      {param(ftLargeint, false, "9000000000"), ":p", V, "LargeInt:9000000000"},
      {param(ftLargeint, false, "-2147483649"), ":p", V, "LargeInt:-2147483649"},
      {param(ftInteger, false, "-2147483648"), ":p", V, "Integer:-2147483648"},
  };
  auto table = MakeTable();
  for (const auto& c : cases) {
    // The source has to outlive the parse, since the lexer receives a pointer to it; a new one for
    // each case keeps the values apart.
    const OneParam params(c.value);
    const Outcome out = ParseText(c.sql, c.kind, table.get(), true, &params);
    EXPECT_EQ(out.error, 0) << c.sql << " " << out.message;
    EXPECT_EQ(out.value, c.expected) << c.sql << " type " << c.value.DataType;
  }
}

// A field read with a dataset takes the dataset's field of the number that
// binding found; unbound fields have nothing to read.
TEST(ExpressionEval, FieldsReadTheDatasetOrTheBoundOperator) {
  auto table = MakeTable();
  TQuorLexer lexer("b || c");
  ASSERT_TRUE(lexer.NextCommand());
  TQTblExpression expression(&lexer);
  expression.ParseValueExpression();
  TQTblValue value;
  try {
    // The tree is complete here but has no column numbers yet. The error names the field with its
    // empty table prefix, hence the leading dot in '.b'.
    expression.Evaluate(nullptr, value);
    FAIL() << "an unbound field was read";
  } catch (const QTblException& e) {
    EXPECT_EQ(e.NativeError(), 2108);
    EXPECT_NE(e.Message().find("'.b'"), std::string::npos) << e.Message();
  }
  expression.Bind(table.get());
  expression.Evaluate(nullptr, value);
  EXPECT_EQ(Show(value), "String:abc");
  // Field c is null in the first row and is skipped, so the result is b alone, and the value must
  // still be a reference at this point.
  EXPECT_TRUE(value.DataIsRef());

  // Binding found b and c at positions 1 and 2 of the table, and the same positions are read from
  // the record. The table still stands on its first row, so a read from the wrong source would
  // give abc.
  FakeDataset record({Int(0), Str("from dataset "), Int(42)});
  expression.Evaluate(&record, value);
  EXPECT_EQ(Show(value), "String:from dataset 42");

  // Moving the table to another row needs no new Bind: the next evaluation reads Xyz and 4 from
  // the second row.
  table->SetRow(1);
  expression.Evaluate(nullptr, value);
  EXPECT_EQ(Show(value), "String:Xyz4");
}

TEST(ExpressionEval, BindingNeedsExactlyOneColumn) {
  auto table = MakeTable();
  table->AddColumn("A", ftInteger);  // a second "a"
  // The three ways to miss a single column share one code: a matches two columns because names
  // compare without regard to case, nope matches none, and y is not a name of the table.
  for (const char* sql : {"a", "nope", "y.b"}) {
    TQuorLexer lexer(sql);
    ASSERT_TRUE(lexer.NextCommand());
    TQTblExpression expression(&lexer);
    expression.ParseValueExpression();
    try {
      expression.Bind(table.get());
      FAIL() << sql;
    } catch (const QTblException& e) {
      EXPECT_EQ(e.NativeError(), 2108) << sql;
    }
  }
  // An expression without a lexer or a parse has no tree, and evaluating it must throw instead of
  // leaving the value unset.
  TQTblExpression empty(nullptr);
  TQTblValue value;
  EXPECT_THROW(empty.Evaluate(nullptr, value), QTblException);
}

TEST(ExpressionEval, ReportsTypesAndSizes) {
  struct TypeCase {
    const char* sql;
    TFieldType type;
    int32_t size;
  };
  // Sizes are upper bounds worked out from the columns, without reading a row: b || s is 10 + 5 =
  // 15, and b || a is 10 + 11 = 21, as a 32-bit integer takes up to 11 characters with its sign.
  // HEX(b) doubles the 10 characters of b. For POWER the exponent counts too: 2 keeps a
  // whole-number type, 0.5 gives a float.
  const TypeCase cases[] = {
      {"b || s", ftString, 15},
      {"b || a", ftString, 21},
      {"'abc'", ftString, 3},
      {"a / 2", ftFloat, 0},
      {"a MOD 2", ftLargeint, 0},
      {"UPPER(b)", ftString, 10},
      {"SUBSTRING(w, 2)", ftWideString, 8},
      {"LENGTH(b)", ftInteger, 0},
      {"CAST(a AS VARCHAR)", ftString, 11},
      {"HEX(a)", ftString, 9},
      {"HEX(a, 2)", ftString, 11},
      {"HEX(b)", ftString, 20},
      {"TOSTRING(d, 'YYYY-MM-DD')", ftString, 10},
      {"DAYNAME(d)", ftString, 9},
      {"YEAR(d)", ftWord, 0},
      {"ISNULL(b, s)", ftString, 10},
      {"ISNULL(b)", ftBoolean, 0},
      {"POWER(a, 2)", ftLargeint, 0},
      {"POWER(f, 2)", ftFloat, 0},
      {"POWER(a, 0.5)", ftFloat, 0},
      {"ROUND(f)", ftInteger, 0},
      {"ROUND(a)", ftInteger, 0},
      {"TRUNCATE(9000000000, 1)", ftLargeint, 0},
      {"9000000000", ftLargeint, 0},
      {"TOSTRING(d, 'RM')", ftString, 4},
      {"ROUND(f, 1)", ftFloat, 0},
      {"SUM(a)", ftLargeint, 0},
      {"SUM(f)", ftFloat, 0},
      {"MAX(b)", ftString, 10},
      {"COUNT(*)", ftInteger, 0},
  };
  auto table = MakeTable();
  for (const TypeCase& c : cases) {
    TQuorLexer lexer(c.sql);
    ASSERT_TRUE(lexer.NextCommand());
    TQTblExpression expression(&lexer);
    expression.ParseValueExpression();
    ASSERT_FALSE(expression.IsEmpty()) << c.sql;
    expression.Bind(table.get());
    EXPECT_EQ(expression.GetDataType(), c.type) << c.sql;
    EXPECT_EQ(expression.GetDataSize(), c.size) << c.sql;
  }
}

TEST(ExpressionEval, DumpsTheTree) {
  TQuorLexer lexer("a + UPPER(b)");
  ASSERT_TRUE(lexer.NextCommand());
  TQTblExpression expression(&lexer);
  expression.ParseValueExpression();
  std::string text;
  expression.Root->Dump(0, text);
  // The plus sign appears as || because an operand is a string function, which turns the sum into
  // a concatenation. Each level indents by two spaces, and lines end in CR LF.
  EXPECT_EQ(text,
            "(||)   <string function>\r\n"
            "  (a)  [field]\r\n"
            "  (UPPER)   <string function>\r\n"
            "    (b)  [field]\r\n");
}

}  // namespace
}  // namespace vl::testing
