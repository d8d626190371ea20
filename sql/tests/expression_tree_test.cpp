/*
 * Checks how a parsed search condition is split up for a query plan: conditions move down to
 * operators, equality joins become field pairs, aliases turn into columns. Each test lexes SQL,
 * parses it into a TQTblExpression, runs one operation against operators held in memory and
 * compares trees rendered as prefix text such as =(a,1). Pushing and extracting take conditions
 * out of the source tree, so the tests look at what arrived as well as at what stayed behind. A
 * lexer must have entered a statement through NextCommand before an expression is parsed from it.
 */
#include "sql/expression.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/tests/expression_fixture.h"

namespace vl::testing {
namespace {

// Two inputs side by side; a column is found in either.
class FakeJoin : public TQuorAO {
 public:
  FakeJoin(std::unique_ptr<TQuorAO> left, std::unique_ptr<TQuorAO> right, bool outer)
      : TQuorAO(std::move(left), std::move(right), "", ""), outer_(outer) {}
  int32_t FindColumns(std::string_view field, std::string_view table, bool unhide,
                      TtvIntArray* found, bool keep_hidden) override {
    // Both sides append to the same array, each with its own column numbers; the right side's are
    // not shifted by the left's column count. The sum tells how many columns match, so a name
    // known to both sides gives 2.
    return Left->FindColumns(field, table, unhide, found, keep_hidden) +
           Right->FindColumns(field, table, unhide, found, keep_hidden);
  }
  void GetColumnName(int32_t, bool, std::string& name) override { name.clear(); }
  void GetColumnValue(TQTblValue& value, int32_t, bool, bool) override { ValueClear(value); }
  bool IsOuterJoin() const override { return outer_; }

 private:
  bool outer_;
};

std::unique_ptr<FakeOperator> Table(const char* name, std::vector<const char*> columns) {
  auto table = std::make_unique<FakeOperator>(name);
  for (const char* column : columns) table->AddColumn(column, ftInteger);
  return table;
}

// Moves the lexer to its next statement, so each call uses one up. The expression receives a
// pointer to the lexer, which is why callers keep the lexer in a variable of its own.
std::unique_ptr<TQTblExpression> Condition(TQuorLexer& lexer) {
  EXPECT_TRUE(lexer.NextCommand());
  auto expression = std::make_unique<TQTblExpression>(&lexer);
  expression->ParseSearchCondition();
  return expression;
}

// Gives "-" both for an operator without an expression and for one whose expression has no root.
std::string Where(TQuorAO& op) {
  return op.WhereExpression && op.WhereExpression->Root ? Render(*op.WhereExpression->Root) : "-";
}

TEST(ExpressionTree, PushesEachConditionToTheDeepestOperatorThatResolvesIt) {
  FakeJoin join(Table("l", {"a", "b"}), Table("r", {"c", "d"}), false);
  TQuorLexer lexer("a = 1 AND c = 2 AND a = c AND b > 0 AND zz = 1");
  auto where = Condition(lexer);
  where->PushDownConditions(&join);
  // Both a = 1 and b > 0 resolve on the left and share one AND there. c = 2 goes right alone,
  // without an AND, and a = c needs both sides, so it stops at the join.
  EXPECT_EQ(Where(*join.Left), "AND(=(a,1),>(b,0))");
  EXPECT_EQ(Where(*join.Right), "=(c,2)");
  EXPECT_EQ(Where(join), "=(a,c)");
  // Neither side knows zz, so its condition stays in the source, whose AND remains even with a
  // single child.
  EXPECT_EQ(Render(*where->Root), "AND(=(zz,1))");
}

// Pushing a second time adds to the conditions an operator already holds.
TEST(ExpressionTree, PushingAgainKeepsEarlierConditions) {
  auto table = Table("l", {"a", "b"});
  TQuorLexer first("a = 1 AND b = 2");
  // The expression is a temporary destroyed at the end of this statement, yet the operator must
  // still hold the conditions when Where reads them later.
  Condition(first)->PushDownConditions(table.get());
  TQuorLexer second("a > 0");
  Condition(second)->PushDownConditions(table.get());
  EXPECT_EQ(Where(*table), "AND(=(a,1),=(b,2),>(a,0))");
  TQuorLexer again("a > 0");
  TQuorLexer third("b < 9");
  // This operator holds one bare condition before the second push, so an AND must be put around
  // the two. Above, the AND was already there and only grew.
  auto only = Table("l", {"a", "b"});
  Condition(again)->PushDownConditions(only.get());
  Condition(third)->PushDownConditions(only.get());
  EXPECT_EQ(Where(*only), "AND(>(a,0),<(b,9))");
}

// A filter below an outer join acts before unmatched rows are filled with nulls and can change the
// result, so both conditions stop at the join although each resolves on one side.
TEST(ExpressionTree, KeepsConditionsAboveAnOuterJoin) {
  FakeJoin join(Table("l", {"a"}), Table("r", {"c"}), true);
  TQuorLexer lexer("a = 1 AND c = 2");
  auto where = Condition(lexer);
  where->PushDownConditions(&join);
  EXPECT_EQ(Where(*join.Left), "-");
  EXPECT_EQ(Where(join), "AND(=(a,1),=(c,2))");
  EXPECT_TRUE(where->IsEmpty());
}

TEST(ExpressionTree, ExtractsEqualityJoinsEachFieldToItsSide) {
  auto left = Table("l", {"a", "b"});
  auto right = Table("r", {"c", "d"});
  TQuorLexer lexer("l.a = r.c AND d = b AND a = 1 AND a = b");
  auto where = Condition(lexer);
  TQTblFields left_fields;
  TQTblFields right_fields;
  // l.a = r.c and d = b each compare a field of one side with a field of the other, hence 2. a = 1
  // has a constant and a = b stays within the left table, so both remain in the tree.
  EXPECT_EQ(where->ExtractJoinFields(left.get(), right.get(), left_fields, right_fields), 2);
  ASSERT_EQ(left_fields.Count(), 2);
  EXPECT_EQ(left_fields.Items[0].TableName + "." + left_fields.Items[0].FieldName, "l.a");
  EXPECT_EQ(right_fields.Items[0].FieldName, "c");
  // Written right side first, the pair still lands on its own sides.
  EXPECT_EQ(left_fields.Items[1].FieldName, "b");
  EXPECT_EQ(right_fields.Items[1].FieldName, "d");
  EXPECT_EQ(Render(*where->Root), "AND(=(a,1),=(a,b))");

  TQuorLexer single("a = c");
  auto only = Condition(single);
  // The lists still hold the two pairs from above; the result 1 counts only what this call
  // extracted.
  EXPECT_EQ(only->ExtractJoinFields(left.get(), right.get(), left_fields, right_fields), 1);
  EXPECT_TRUE(only->IsEmpty());
}

TEST(ExpressionTree, AmbiguousJoinFieldsRaise) {
  auto left = Table("l", {"a", "id"});
  auto right = Table("r", {"id", "c"});
  TQuorLexer first("id = c");
  // Dereferencing a temporary unique_ptr gives an lvalue to pass as an output list; the lists live
  // until the end of the full expression.
  EXPECT_THROW(Condition(first)->ExtractJoinFields(left.get(), right.get(), *std::make_unique<TQTblFields>(),
                                                  *std::make_unique<TQTblFields>()),
               QTblException);
  TQuorLexer second("a = id");
  try {
    TQTblFields l, r;
    Condition(second)->ExtractJoinFields(left.get(), right.get(), l, r);
    FAIL();
  } catch (const QTblException& e) {
    EXPECT_EQ(e.NativeError(), 1055);
    EXPECT_NE(e.Message().find("Ambiguous field reference to 'id'"), std::string::npos);
  }
}

TEST(ExpressionTree, ResolvesSelectListAliasesOfFieldItems) {
  std::vector<TQTblSelectListItem> items(2);
  items[0].TableName = "t";
  items[0].FieldName = "a";
  items[0].Alias = "X";
  items[1].IsExpression = true;
  items[1].Alias = "y";
  TQuorLexer lexer("x > 1 AND y > 1");
  auto where = Condition(lexer);
  where->ResolveAliases(items);
  // The alias X matches x without case and becomes t.a. The item behind y is an expression, not a
  // field, so y stays as written.
  EXPECT_EQ(Render(*where->Root), "AND(>(t.a,1),>(y,1))");
}

TEST(ExpressionTree, TextNamesTheColumnsAsTheOperatorDoes) {
  auto table = MakeTable();
  TQuorLexer lexer("[order date] > 'x' AND b LIKE 'it''s'");
  auto where = Condition(lexer);
  std::string text;
  where->GetText(table.get(), text);
  EXPECT_EQ(text, "  [Order Date] 'x'  b 'it''s'");
  // text still holds the previous result, so the check below also shows that GetText replaces the
  // string instead of appending to it.
  TQuorLexer arithmetic("a + 1 > 2");
  Condition(arithmetic)->GetText(table.get(), text);
  EXPECT_EQ(text, "  a 1 2");
  TQuorLexer missing("zz = 1");
  EXPECT_THROW(Condition(missing)->GetText(table.get(), text), QTblException);
}

TEST(ExpressionTree, AnswersThePlanQuestions) {
  auto table = MakeTable();
  TQuorLexer lexer("x.b;1 + 2;SYSDATE;COUNT(*);a");
  ASSERT_TRUE(lexer.NextCommand());
  TQTblExpression field(&lexer);
  field.ParseValueExpression();
  EXPECT_TRUE(field.IsField());
  std::string table_name, field_name;
  field.GetFieldName(table_name, field_name);
  EXPECT_EQ(table_name + "/" + field_name, "x/b");
  EXPECT_FALSE(field.IsConstant());

  ASSERT_TRUE(lexer.NextCommand());
  TQTblExpression sum(&lexer);
  sum.ParseValueExpression();
  EXPECT_TRUE(sum.IsConstant());
  EXPECT_FALSE(sum.IsField());
  EXPECT_THROW(sum.GetFieldName(table_name, field_name), QTblException);

  // Passes over the SYSDATE statement; the second call reaches COUNT(*).
  ASSERT_TRUE(lexer.NextCommand());
  ASSERT_TRUE(lexer.NextCommand());
  TQTblExpression count(&lexer);
  count.ParseValueExpression();
  EXPECT_TRUE(count.IsAggregate());
  // COUNT(*) answers yes to both questions, so a constant expression may still be an aggregate.
  EXPECT_TRUE(count.IsConstant());
}

}  // namespace
}  // namespace vl::testing
