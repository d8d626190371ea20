/*
 * Checks union, intersect and except on small hand-written tables: the rows and their order, the
 * pairing of columns and the type each pair takes. Select turns a table into an input plan, a
 * TQuorAOUnion takes over two such plans, and Run executes it and reads the rows. Columns are
 * paired when the operator is constructed, so they can be inspected before Execute, and inputs
 * that don't fit fail at that point.
 */
#include "sql/plan_set_operation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/plan_computed.h"
#include "sql/tests/plan_fixture.h"

namespace vl::testing {
namespace {

using Strings = std::vector<std::string>;

class PlanSetOperationTest : public PlanFixture {
 protected:
  void SetUp() override {
    PlanFixture::SetUp();
    // 2|b occurs twice and one x is null, so the cases show how duplicates and nulls are treated.
    // z has no namesake in b and so drops out when pairing goes by name.
    MakeTable("a", {{"x", ftInteger}, {"y", ftString, 3}, {"z", ftInteger}},
              {{Int(2), Str("b"), Int(0)}, {Int(1), Str("a"), Int(0)}, {Int(2), Str("b"), Int(0)},
               {Null(ftInteger), Str("n"), Int(0)}, {Int(3), Str("c"), Int(0)}});
    // b pairs y with x by name; its x is text, longer than a's y.
    MakeTable("b", {{"y", ftString, 3}, {"x", ftString, 8}},
              {{Str("b"), Str("2")}, {Str("n"), Null(ftString)}, {Str("q"), Str("12345678")}});
    MakeTable("none", {{"x", ftInteger}, {"y", ftString, 3}}, {});
  }

  // SELECT <items> FROM table as a complete input plan.
  std::unique_ptr<TQuorAO> Select(const std::string& table, const Strings& items) {
    auto op = Table(table);
    auto list = Items(items);
    op->SetSelectList(list, false);
    return op;
  }

  static Strings Run(TQuorAO& op) {
    op.Execute(false);
    return Rows(op);
  }
};

TEST_F(PlanSetOperationTest, RowsOfEachKindAndAll) {
  // The Integer 2 of a equals the text "2" of b, and null equals null. Union without distinct
  // lists a and then b; intersect and except come out ordered by x with nulls first. Intersect
  // without distinct keeps both 2|b of a, although b holds the row once.
  struct Case {
    TQTblUnionKind kind;
    bool distinct;
    Strings rows;
  } cases[] = {
      {ukUnion, false, {"2|b", "1|a", "2|b", "NULL|n", "3|c", "2|b", "NULL|n", "12345678|q"}},
      {ukUnion, true, {"2|b", "1|a", "NULL|n", "3|c", "12345678|q"}},
      {ukIntersect, false, {"NULL|n", "2|b", "2|b"}},
      {ukIntersect, true, {"NULL|n", "2|b"}},
      {ukExcept, false, {"1|a", "3|c"}},
      {ukExcept, true, {"1|a", "3|c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.distinct ? " distinct" : " all"));
    TQTblFields by;
    auto op = std::make_unique<TQuorAOUnion>(Select("a", {"x", "y"}), Select("b", {"x", "y"}),
                                             c.kind, false, c.distinct, nullptr);
    EXPECT_EQ(Run(*op), c.rows);
  }
}

TEST_F(PlanSetOperationTest, ColumnsTakeTheCommonTypeSizedForBothSides) {
  auto op = std::make_unique<TQuorAOUnion>(Select("a", {"x"}), Select("b", {"x"}), ukUnion, false,
                                           false, nullptr);
  // An Integer paired with a String becomes a String.
  EXPECT_EQ(op->Columns[0].DataType, ftString);
  // More than the 8 characters of b's column, so the size isn't simply taken from the right side.
  EXPECT_GE(op->Columns[0].Size, 11);
  const Strings rows = Run(*op);
  EXPECT_EQ(rows.back(), "12345678");
  EXPECT_EQ(rows.front(), "2");
}

TEST_F(PlanSetOperationTest, PairingByPositionNameAndList) {
  // By position: a's three columns meet b's two, the third is dropped.
  auto by_position = std::make_unique<TQuorAOUnion>(Select("a", {"z", "y", "x"}), Select("b", {"y", "x"}),
                                                    ukUnion, false, false, nullptr);
  EXPECT_EQ(by_position->ColumnCount(), 2);
  // The result takes its names from the left input, even though z is paired with y here.
  EXPECT_EQ(by_position->Columns[0].Name, "z");
  // By name x and y have partners and z has none. The columns follow the left table's order,
  // although b has y first.
  auto by_name = std::make_unique<TQuorAOUnion>(Table("a"), Table("b"), ukExcept, true, false, nullptr);
  EXPECT_EQ(by_name->ColumnCount(), 2);
  EXPECT_EQ(Run(*by_name), (Strings{"1|a", "3|c"}));
  TQTblFields list;
  TQTblSelectListItem item;
  // The listed name is in another case than the field and must still find it.
  item.FieldName = "Y";
  list.Add(std::move(item));
  // With y alone paired, a gives b, a, b, n, c and b gives b, n, q. The distinct common values are
  // b and n.
  auto by_list = std::make_unique<TQuorAOUnion>(Table("a"), Table("b"), ukIntersect, true, true, &list);
  EXPECT_EQ(Run(*by_list), (Strings{"b", "n"}));
}

TEST_F(PlanSetOperationTest, EmptyInputs) {
  // The rows are merely counted. Except with an empty right side keeps all five rows of a, the
  // repeated one included.
  struct Case {
    std::string left, right;
    TQTblUnionKind kind;
    size_t rows;
  } cases[] = {
      {"a", "none", ukExcept, 5}, {"a", "none", ukIntersect, 0}, {"none", "a", ukExcept, 0},
      {"none", "a", ukIntersect, 0}, {"none", "a", ukUnion, 5}, {"none", "none", ukUnion, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left + " " + std::to_string(c.kind) + " " + c.right);
    auto op = std::make_unique<TQuorAOUnion>(Select(c.left, {"x", "y"}), Select(c.right, {"x", "y"}),
                                             c.kind, false, false, nullptr);
    EXPECT_EQ(Run(*op).size(), c.rows);
  }
}

TEST_F(PlanSetOperationTest, MemberTopAndOrderHoldAndNoPairRaises) {
  auto left = std::make_unique<TQuorAOTableExpr>(Table("a"));
  auto list = Items({"x", "y"});
  left->SetSelectList(list, false);
  left->SetOrderBy("x", "x", "");
  // TOP belongs to the left input: it leaves 3|c and one 2|b before the union adds all rows of b.
  left->SetTopRange(-1, 2);
  auto op = std::make_unique<TQuorAOUnion>(std::move(left), Select("b", {"x", "y"}), ukUnion, false,
                                           false, nullptr);
  EXPECT_EQ(Run(*op), (Strings{"3|c", "2|b", "2|b", "NULL|n", "12345678|q"}));
  MakeTable("flags", {{"f", ftBoolean}}, {{Bool(true)}});
  MakeTable("days", {{"d", ftDate}}, {{DateTime(40000)}});
  // A Boolean and a Date can't be paired, which leaves no column at all. The constructor itself
  // raises, so there is nothing to execute.
  EXPECT_EQ(ErrorOf([&] {
              TQuorAOUnion none(Table("flags"), Table("days"), ukUnion, false, false, nullptr);
            }),
            36);
}

}  // namespace
}  // namespace vl::testing
