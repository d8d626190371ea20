#include "sql/plan_group_by.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/plan_computed.h"
#include "sql/tests/plan_fixture.h"

namespace vl::testing {
namespace {

using Strings = std::vector<std::string>;

class PlanGroupByTest : public PlanFixture {
 protected:
  void SetUp() override {
    PlanFixture::SetUp();
    MakeTable("t", {{"a", ftString, 5}, {"n", ftInteger}},
              {{Str("x"), Int(1)}, {Str("y"), Int(5)}, {Null(ftString), Int(2)},
               {Str("x"), Int(3)}, {Str(""), Int(4)}, {Str("y"), Null(ftInteger)}});
    MakeTable("empty", {{"a", ftString, 5}, {"n", ftInteger}}, {});
  }

  std::unique_ptr<TQuorAOGroupBy> Group(const std::string& table, const Strings& group,
                                        const Strings& items) {
    TQTblFields fields;
    for (const std::string& name : group) {
      TQTblSelectListItem item;
      item.FieldName = name;
      fields.Add(std::move(item));
    }
    auto op = std::make_unique<TQuorAOGroupBy>(Table(table), &fields);
    auto list = Items(items);
    op->SetSelectList(list, true);
    return op;
  }
};

TEST_F(PlanGroupByTest, OneRowPerGroupInGroupOrderWithNullsAndEmptyStringsTogether) {
  auto op = Group("t", {"a"}, {"a", "=COUNT(*) AS c", "=SUM(n) AS s", "=MAX(n) AS m"});
  op->Execute(false);
  EXPECT_EQ(Rows(*op), (Strings{"NULL|2|6|4", "x|2|4|3", "y|2|5|5"}));
}

TEST_F(PlanGroupByTest, AggregatesWithoutGroupByGiveOneRowAlsoOverNoRows) {
  auto all = Group("t", {}, {"=COUNT(*) AS c", "=SUM(n) AS s", "=COUNT(n) AS k"});
  all->Execute(false);
  EXPECT_EQ(Rows(*all), (Strings{"6|15|5"}));
  auto none = Group("empty", {}, {"=COUNT(*) AS c", "=SUM(n) AS s"});
  none->Execute(false);
  EXPECT_EQ(Rows(*none), (Strings{"0|NULL"}));
}

TEST_F(PlanGroupByTest, HavingTestsEachGroupWithItsOwnValues) {
  struct Case {
    std::string having;
    Strings rows;
  } cases[] = {
      {"SUM(n) > 4", {"NULL|2", "y|2"}},  // an aggregate that is not selected
      {"COUNT(*) = 2 AND a <> 'x'", {"y|2"}},
      {"MAX(n) < 4", {"x|2"}},
      {"COUNT(n) = 2", {"NULL|2", "x|2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.having);
    auto op = Group("t", {"a"}, {"a", "=COUNT(*) AS c"});
    op->SetWhereExpression(Condition(c.having));
    op->Execute(false);
    EXPECT_EQ(Rows(*op), c.rows);
  }
}

TEST_F(PlanGroupByTest, Errors) {
  EXPECT_EQ(ErrorOf([&] { Group("t", {"nope"}, {"a"}); }), 46);
  EXPECT_EQ(ErrorOf([&] { Group("t", {"a"}, {"n"}); }), 49);
  EXPECT_EQ(ErrorOf([&] { Group("t", {"a"}, {"nope"}); }), 33);
  auto star = Group("t", {"a"}, {});
  EXPECT_EQ(ErrorOf([&] { star->Execute(false); }), 24);
}

}  // namespace
}  // namespace vl::testing
