/*
 * Runs aggregate expressions through their whole cycle without a query: the text is parsed, bound
 * to a fake table, then driven by StartAggregate, an Accumulate for each row and Evaluate. The
 * current row belongs to the table, not to the expression, so SetRow has to come before each
 * Accumulate. Results are compared as the text Show gives, with the type in front, so a right
 * number of the wrong type fails too. The last tests skip the shared helper to cover several
 * groups, a node built by hand and the count of column reads.
 */
#include "sql/expr_node_aggregated.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/tests/expression_fixture.h"

namespace vl::testing {
namespace {

// One column "x" of the given type holding the given rows.
std::unique_ptr<FakeOperator> Column(TFieldType type, std::vector<TQTblValue> values) {
  auto table = std::make_unique<FakeOperator>("g");
  table->AddColumn("x", type, type == ftString ? 4 : 0);
  table->AddColumn("k", ftInteger);
  // Integer division below gives rows 0 to 2 the key 0 and rows 3 to 5 the key 1.
  int32_t key = 0;
  for (TQTblValue& value : values) {
    std::vector<TQTblValue> row;
    row.push_back(std::move(value));
    row.push_back(Int(key++ / 3));  // groups of three rows
    table->AddRow(std::move(row));
  }
  return table;
}

// NextCommand has to load the command before the expression can read tokens. The text in sql
// serves the failure message alone; what is parsed comes from the lexer.
std::unique_ptr<TQTblExpression> Parse(const char* sql, TQuorLexer& lexer, TQuorAO& table) {
  EXPECT_TRUE(lexer.NextCommand());
  auto expression = std::make_unique<TQTblExpression>(&lexer);
  expression->ParseValueExpression();
  EXPECT_FALSE(expression->IsEmpty()) << sql;
  expression->Bind(&table);
  return expression;
}

// Runs StartAggregate, Accumulate over rows [first, last) and Evaluate.
std::string Aggregate(const char* sql, FakeOperator& table, size_t first = 0,
                      size_t last = SIZE_MAX) {
  // An engine error becomes part of the returned text, so a test can compare code and message like
  // any other result.
  try {
    TQuorLexer lexer(sql);
    auto expression = Parse(sql, lexer, table);
    EXPECT_TRUE(expression->IsAggregate()) << sql;
    expression->StartAggregate();
    // The default last takes in the whole table; first = last = 0 accumulates no row, which is how
    // the tests make an empty group.
    for (size_t row = first; row < table.RowCount() && row < last; ++row) {
      table.SetRow(row);
      expression->Accumulate();
    }
    TQTblValue value;
    expression->Evaluate(nullptr, value);
    return Show(value);
  } catch (const QTblException& e) {
    return "error " + std::to_string(e.NativeError()) + " " + e.Message();
  }
}

TEST(Aggregates, OverAGroup) {
  // The null row counts for COUNT(*) alone: 4 rows, 3 values. AVG drops the fraction for integers:
  // 4 / 3 and, over the distinct 1 and 2, 3 / 2 both give 1.
  auto ints = Column(ftInteger, {Int(1), Int(1), Null(ftInteger), Int(2)});
  EXPECT_EQ(Aggregate("COUNT(DISTINCT x)", *ints), "Integer:2");
  EXPECT_EQ(Aggregate("COUNT(x)", *ints), "Integer:3");
  EXPECT_EQ(Aggregate("COUNT(*)", *ints), "Integer:4");
  EXPECT_EQ(Aggregate("SUM(x)", *ints), "LargeInt:4");
  EXPECT_EQ(Aggregate("SUM(DISTINCT x)", *ints), "LargeInt:3");
  EXPECT_EQ(Aggregate("AVG(x)", *ints), "Integer:1");
  EXPECT_EQ(Aggregate("AVG(DISTINCT x)", *ints), "Integer:1");
  EXPECT_EQ(Aggregate("MIN(x)", *ints), "Integer:1");
  EXPECT_EQ(Aggregate("MAX(x) * 10 + COUNT(*)", *ints), "Integer:24");

  auto sums = Column(ftInteger, {Int(2), Int(2), Int(3)});
  EXPECT_EQ(Aggregate("SUM(DISTINCT x)", *sums), "LargeInt:5");

  auto floats = Column(ftFloat, {Flt(1), Flt(2)});
  EXPECT_EQ(Aggregate("AVG(x)", *floats), "Float:1.5");
  EXPECT_EQ(Aggregate("SUM(x)", *floats), "Float:3");

  auto texts = Column(ftString, {Str("b"), Str("B"), Str("a")});
  EXPECT_EQ(Aggregate("MIN(x)", *texts), "String:a");
  EXPECT_EQ(Aggregate("MAX(x)", *texts), "String:B");  // lower case sorts first
  EXPECT_EQ(Aggregate("COUNT(DISTINCT x)", *texts), "Integer:3");
}

TEST(Aggregates, EmptyGroupGivesZeroCountsAndNullTotals) {
  auto ints = Column(ftInteger, {Int(1)});
  EXPECT_EQ(Aggregate("COUNT(x)", *ints, 0, 0), "Integer:0");
  EXPECT_EQ(Aggregate("COUNT(*)", *ints, 0, 0), "Integer:0");
  EXPECT_EQ(Aggregate("SUM(x)", *ints, 0, 0), "null:LargeInt");
  EXPECT_EQ(Aggregate("AVG(x)", *ints, 0, 0), "null:Integer");
  EXPECT_EQ(Aggregate("MIN(x)", *ints, 0, 0), "null:unknown");
  EXPECT_EQ(Aggregate("MAX(x)", *ints, 0, 0), "null:unknown");
}

// The sum of a group may pass the argument's width: SUM is a Largeint.
TEST(Aggregates, IntegerSumsDoNotWrap) {
  // The sum is 2 * 2147483647 + 2 = 4294967296, or 2 to the power 32, which would wrap to 0 in 32
  // bits. A third of it, without the fraction, is the average.
  auto ints = Column(ftInteger, {Int(2147483647), Int(2147483647), Int(2)});
  EXPECT_EQ(Aggregate("SUM(x)", *ints), "LargeInt:4294967296");
  EXPECT_EQ(Aggregate("AVG(x)", *ints), "Integer:1431655765");
}

TEST(Aggregates, NonNumericSumRaisesAtTheFirstValue) {
  // The null in row 0 is skipped without a look at its type, so the error waits for "b" in row 1.
  auto texts = Column(ftString, {Null(ftString), Str("b")});
  EXPECT_EQ(Aggregate("SUM(x)", *texts, 0, 1), "null:LargeInt");
  const std::string sum = Aggregate("SUM(x)", *texts);
  EXPECT_NE(sum.find("error 2109 Not numeric argument in numeric operator 'sum'"), std::string::npos)
      << sum;
  EXPECT_NE(Aggregate("AVG(x)", *texts).find("'avg'"), std::string::npos);
}

// Groups one after another: every StartAggregate begins again, DISTINCT
// values of an earlier group included, and evaluating twice changes nothing.
TEST(Aggregates, EachGroupStartsAfresh) {
  // Group one has the distinct values 5 and 6 and the sum 16: 2 * 100 + 16 = 216. Group two has 5
  // and 7 and the sum 19, giving 219; a 5 still remembered from group one would change that count.
  auto ints = Column(ftInteger, {Int(5), Int(5), Int(6), Int(5), Int(7), Int(7)});
  TQuorLexer lexer("COUNT(DISTINCT x) * 100 + SUM(x)");
  auto expression = Parse("", lexer, *ints);
  std::vector<std::string> totals;
  for (size_t group = 0; group < 2; ++group) {
    expression->StartAggregate();
    for (size_t row = group * 3; row < group * 3 + 3; ++row) {
      ints->SetRow(row);
      expression->Accumulate();
    }
    TQTblValue value;
    expression->Evaluate(nullptr, value);
    totals.push_back(Show(value));
    expression->Evaluate(nullptr, value);
    EXPECT_EQ(Show(value), totals.back());
  }
  EXPECT_EQ(totals, (std::vector<std::string>{"LargeInt:216", "LargeInt:219"}));
}

TEST(Aggregates, DistinctWithoutArgumentRaises76) {
  // Built directly, with DISTINCT set and no argument; StartAggregate has to refuse it before any
  // row is read.
  TQTblExprNodeAggregated node(ncAggCount, nullptr, true);
  EXPECT_THROW(node.StartAggregate(), QTblException);
}

TEST(Aggregates, OnlyTheAggregateReadsRowsWhileAccumulating) {
  auto ints = Column(ftInteger, {Int(1), Int(2)});
  TQuorLexer lexer("SUM(x) + k");
  auto expression = Parse("", lexer, *ints);
  expression->StartAggregate();
  // Taken after StartAggregate, so that the difference covers the one Accumulate and nothing
  // earlier.
  const int before = ints->reads;
  ints->SetRow(0);
  expression->Accumulate();
  EXPECT_EQ(ints->reads, before + 1);  // x, not k
}

}  // namespace
}  // namespace vl::testing
