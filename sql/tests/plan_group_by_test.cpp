/*
 * Grouping operators are built over small memory tables, executed, and their rows compared as text
 * with what GROUP BY, HAVING and the aggregates must give. Fixed cases use rows stored before each
 * test and a helper that turns field names and select-list texts into an operator. The last test
 * draws random tables and works out the expected rows itself from an input ordered by the group
 * fields, so the operator is checked against a second way of cutting groups. Conditions and select
 * list are set before an operator is executed, and its rows are read after that.
 */
#include "sql/plan_group_by.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sql/plan_computed.h"
#include "sql/plan_row_keys.h"
#include "sql/tests/plan_fixture.h"

namespace vl::testing {
namespace {

using Strings = std::vector<std::string>;

class PlanGroupByTest : public PlanFixture {
 protected:
  void SetUp() override {
    PlanFixture::SetUp();
    // Every group of a has two rows: x sums to 1 + 3 = 4, y has one null n and sums to 5, and the
    // null and the empty string together sum to 2 + 4 = 6. Changing a value here shifts the
    // results expected below.
    MakeTable("t", {{"a", ftString, 5}, {"n", ftInteger}},
              {{Str("x"), Int(1)}, {Str("y"), Int(5)}, {Null(ftString), Int(2)},
               {Str("x"), Int(3)}, {Str(""), Int(4)}, {Str("y"), Null(ftInteger)}});
    MakeTable("empty", {{"a", ftString, 5}, {"n", ftInteger}}, {});
  }

  // An empty group list still passes a field list, just one without fields, and the whole input
  // becomes one group. Both lists end with this call while the caller executes the operator later,
  // so it must not need them by then.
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

// COUNT(*) counts all 6 rows, COUNT(n) skips the null and gives 5, and SUM is 1 + 5 + 2 + 3 + 4 =
// 15. Over no rows the count is 0 but the sum is null.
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
    // HAVING is the grouping's own WHERE expression, so it tests finished groups rather than input
    // rows. The null group fails a <> 'x' because comparing a null is not true, and y fails
    // COUNT(n) = 2 because one of its n is null.
    op->SetWhereExpression(Condition(c.having));
    op->Execute(false);
    EXPECT_EQ(Rows(*op), c.rows);
  }
}

TEST_F(PlanGroupByTest, Errors) {
  EXPECT_EQ(ErrorOf([&] { Group("t", {"nope"}, {"a"}); }), 46);
  EXPECT_EQ(ErrorOf([&] { Group("t", {"a"}, {"n"}); }), 49);
  EXPECT_EQ(ErrorOf([&] { Group("t", {"a"}, {"nope"}); }), 33);
  // An empty select list is accepted while the operator is built and fails only in Execute; the
  // three errors above already come out of Group.
  auto star = Group("t", {"a"}, {});
  EXPECT_EQ(ErrorOf([&] { star->Execute(false); }), 24);
}

// Groups are formed from rows read in the order of the records that hold
// them, while the rows are accumulated in the input's group order. A model
// walks the same input in that order and cuts a group wherever a row's
// values differ from the group's first row's, as the group compare does:
// both must give the same rows, in the same order, with the group values of
// each group's last row (a null and an empty string are one group; texts
// differing in case are not).
TEST_F(PlanGroupByTest, GroupsAgreeWithAWalkOfTheOrderedInput) {
  std::mt19937 random(29);
  const std::vector<TQTblValue> texts = {Str("ab"), Str("AB"), Str("Ab"), Str("b"),
                                         Str("B"),  Str(""),   Null(ftString)};
  for (int table = 0; table < 6; ++table) {
    const std::string name = "r" + std::to_string(table);
    std::vector<std::vector<TQTblValue>> rows;
    for (int r = 0; r < 70; ++r) {
      // One draw feeds all three columns through different divisors. A pick of 22 gives text 22 %
      // 7 = 1, "AB", a null b because 22 % 11 is 0, and n = 22 / 5 % 10 = 4.
      const uint32_t pick = random();
      rows.push_back({texts[pick % texts.size()],
                      pick % 11 == 0 ? Null(ftInteger) : Int(static_cast<int32_t>(pick / 7 % 3)),
                      pick % 13 == 0 ? Null(ftInteger) : Int(static_cast<int32_t>(pick / 5 % 10))});
    }
    MakeTable(name, {{"a", ftString, 4}, {"b", ftInteger}, {"n", ftInteger}}, rows);
    const struct {
      Strings group;
      std::string where;
    } cases[] = {{{"a"}, ""}, {{"a", "b"}, ""}, {{"b", "a"}, ""}, {{"a"}, "n > 3"}, {{"a", "b"}, "b = 1 OR a = 'ab'"}};
    for (const auto& c : cases) {
      std::string order;
      for (const std::string& g : c.group) order += (order.empty() ? "" : ";") + g;
      SCOPED_TRACE(name + " GROUP BY " + order + " WHERE " + c.where);

      // The model: the ordered input walked row by row.
      auto input = Table(name);
      if (!c.where.empty()) input->SetWhereExpression(Condition(c.where));
      input->SetOrderBy(order, "", "");
      input->Execute(false);
      std::vector<int32_t> group_columns;
      std::vector<TFieldType> types;
      for (const std::string& g : c.group) {
        group_columns.push_back(g == "a" ? 0 : 1);
        types.push_back(g == "a" ? ftString : ftInteger);
      }
      const TQTblKeyErrors errors{51, 52, {}, {}};
      Strings expected;
      TQTblKeyTuple first;
      std::string last_values;
      int64_t count = 0, sum = 0, min = 0, summed = 0;
      // The count is 0 only before the first row, so the first cut adds nothing. A group whose n
      // are all null shows NULL for sum and minimum.
      auto close_group = [&] {
        if (count == 0) return;
        expected.push_back(last_values + "|" + std::to_string(count) + "|" +
                           (summed > 0 ? std::to_string(sum) : "NULL") + "|" +
                           (summed > 0 ? std::to_string(min) : "NULL"));
      };
      for (input->First(); !input->Eof(); input->Next()) {
        std::vector<TQTblKeyTuple> key(1);
        std::string values;
        for (const int32_t column : group_columns) {
          TQTblValue value;
          input->GetColumnValue(value, column, true, true);
          values += (values.empty() ? "" : "|") + Text(value);
          key[0].push_back(value);
        }
        ConvertKeyTuples(key, types, errors);
        // The comparison is with the group's first row, not the previous one, and uses converted
        // keys, while the shown text was taken before conversion.
        if (count == 0 || CompareKeyTuples(key[0], first, errors) != 0) {
          close_group();
          first = key[0];
          // The minimum needs no reset: with summed back at 0, the next n that is not null
          // replaces it.
          count = sum = summed = 0;
        }
        ++count;
        last_values = values;
        TQTblValue n;
        input->GetColumnValue(n, 2, true, true);
        if (!n.IsNull()) {
          const int64_t v = ValueGetInteger(n);
          min = summed == 0 ? v : std::min(min, v);
          sum += v;
          ++summed;
        }
      }
      // No later row cuts off the last group, so it is closed here.
      close_group();

      Strings items = c.group;
      for (const char* aggregate : {"=COUNT(*) AS c", "=SUM(n) AS s", "=MIN(n) AS m"})
        items.push_back(aggregate);
      TQTblFields fields;
      for (const std::string& g : c.group) {
        TQTblSelectListItem item;
        item.FieldName = g;
        fields.Add(std::move(item));
      }
      // This input gets the same WHERE but no order, so the operator has to bring the rows into
      // group order itself.
      auto grouped_input = Table(name);
      if (!c.where.empty()) grouped_input->SetWhereExpression(Condition(c.where));
      TQuorAOGroupBy op(std::move(grouped_input), &fields);
      auto list = Items(items);
      op.SetSelectList(list, true);
      op.Execute(false);
      EXPECT_EQ(Rows(op), expected);
    }
  }
}

}  // namespace
}  // namespace vl::testing
