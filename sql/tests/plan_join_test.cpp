/*
 * Joins of every kind are run over small stored tables and their rows compared, as text and in
 * order, with lists worked out by hand. Key references and tables go into a join's constructor, ON
 * and WHERE conditions are added next, and one helper selects all columns, executes and reads the
 * rows. Further cases cover empty inputs, keys of different types, natural joins, joins used as
 * inputs of other operators, and the error codes of joins that cannot be built or run.
 */
#include "sql/plan_join.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/plan_group_by.h"
#include "sql/tests/plan_fixture.h"

namespace vl::testing {
namespace {

using Strings = std::vector<std::string>;

// The order of the pairs matters, since a join matches its left and right key lists position by
// position. An empty table name leaves the reference unqualified.
TQTblFields Refs(const std::vector<std::pair<std::string, std::string>>& refs) {
  TQTblFields fields;
  for (const auto& [table, field] : refs) {
    TQTblSelectListItem item;
    item.TableName = table;
    item.FieldName = field;
    fields.Add(std::move(item));
  }
  return fields;
}

class PlanJoinTest : public PlanFixture {
 protected:
  void SetUp() override {
    PlanFixture::SetUp();
    // Key 2 occurs twice in L and three times in R, giving 2 * 3 = 6 matches. Keys 1 and 4 exist
    // only in L, 3 only in R, and each side has a null key, which must never match the other.
    MakeTable("L", {{"k", ftInteger}, {"v", ftString, 5}},
              {{Int(1), Str("a")}, {Int(2), Str("b")}, {Null(ftInteger), Str("n")},
               {Int(2), Str("c")}, {Int(4), Str("d")}});
    MakeTable("R", {{"k", ftInteger}, {"w", ftString, 5}},
              {{Int(2), Str("x")}, {Null(ftInteger), Str("m")}, {Int(3), Str("q")},
               {Int(2), Str("y")}, {Int(2), Str("z")}});
    MakeTable("E", {{"k", ftInteger}, {"e", ftString, 5}}, {});
    // Keys stored as text: "10" sorts before "9" as text, not as a number.
    MakeTable("T", {{"s", ftString, 5}, {"u", ftString, 5}},
              {{Str("10"), Str("ten")}, {Str("9"), Str("nine")}, {Str(""), Str("empty")}});
    MakeTable("N", {{"n", ftInteger}}, {{Int(9)}, {Int(10)}, {Int(11)}});
  }

  // The key lists are locals that end on return, before the join is executed, so the join must not
  // need them after its construction.
  std::unique_ptr<TQuorAOJoin> Join(const std::string& left, const std::string& right,
                                    TQTblJoinKind kind, const std::string& lkey = "k",
                                    const std::string& rkey = "k") {
    TQTblFields lf = Refs({{left, lkey}});
    TQTblFields rf = Refs({{right, rkey}});
    return std::make_unique<TQuorAOJoin>(Table(left), Table(right), kind, false, &lf, &rf);
  }

  // With an empty select list the join shows all its columns, left side first.
  static Strings Run(TQuorAO& op) {
    std::vector<TQTblSelectListItem> all;
    op.SetSelectList(all, false);
    op.Execute(false);
    return Rows(op);
  }
};

TEST_F(PlanJoinTest, KeyedJoinsGiveTheirRowsInKeyOrder) {
  const Strings group = {"2|b|2|x", "2|b|2|y", "2|b|2|z", "2|c|2|x", "2|c|2|y", "2|c|2|z"};
  // The six matched rows are the same for every kind; only the unmatched rows around them differ.
  // The first argument is a copy, so group itself stays unchanged.
  auto with = [&](Strings before, Strings after) {
    before.insert(before.end(), group.begin(), group.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  struct Case {
    TQTblJoinKind kind;
    Strings rows;
  } cases[] = {
      {jkInner, group},
      {jkLeft, with({"NULL|n|NULL|NULL", "1|a|NULL|NULL"}, {"4|d|NULL|NULL"})},
      {jkRight, with({"NULL|NULL|NULL|m"}, {"NULL|NULL|3|q"})},
      {jkFull, with({"NULL|NULL|NULL|m", "NULL|n|NULL|NULL", "1|a|NULL|NULL"},
                    {"NULL|NULL|3|q", "4|d|NULL|NULL"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.kind});
    auto join = Join("L", "R", c.kind);
    EXPECT_EQ(Run(*join), c.rows);
    // Once executed, the join no longer holds its left input, so its rows cannot depend on that
    // operator.
    EXPECT_EQ(join->Left, nullptr);
  }
}

TEST_F(PlanJoinTest, EmptyInputs) {
  EXPECT_EQ(Run(*Join("L", "E", jkInner)), Strings{});
  EXPECT_EQ(Run(*Join("E", "R", jkLeft)), Strings{});
  EXPECT_EQ(Run(*Join("L", "E", jkLeft)),
            (Strings{"NULL|n|NULL|NULL", "1|a|NULL|NULL", "2|b|NULL|NULL", "2|c|NULL|NULL",
                     "4|d|NULL|NULL"}));
  // E brings two columns and no rows, so each row of N follows two nulls.
  EXPECT_EQ(Run(*Join("E", "N", jkRight, "k", "n")), (Strings{"NULL|NULL|9", "NULL|NULL|10", "NULL|NULL|11"}));
  auto cross = std::make_unique<TQuorAOJoin>(Table("L"), Table("E"), jkCross, false, nullptr, nullptr);
  EXPECT_EQ(Run(*cross), Strings{});
}

// The first row of N is paired with all of T, in stored order, before the second row comes: 3 * 3
// = 9 rows, with N's 10 starting at position 3.
TEST_F(PlanJoinTest, CrossJoinIsLeftMajor) {
  auto cross = std::make_unique<TQuorAOJoin>(Table("N"), Table("T"), jkCross, false, nullptr, nullptr);
  const Strings rows = Run(*cross);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0], "9|10|ten");
  EXPECT_EQ(rows[1], "9|9|nine");
  EXPECT_EQ(rows[2], "9|NULL|empty");
  EXPECT_EQ(rows[3], "10|10|ten");
}

TEST_F(PlanJoinTest, KeysOfDifferentTypesMeetInTheirCommonType) {
  // Numbers meet text "9" and "10" as text: each side's index orders its
  // own type (9, 10, 11 against "10", "9"), so both are ordered again in the
  // common type, and every match is found. The empty text is a null and
  // matches nothing.
  EXPECT_EQ(Run(*Join("N", "T", jkInner, "n", "s")), (Strings{"10|10|ten", "9|9|nine"}));
  EXPECT_EQ(Run(*Join("N", "T", jkFull, "n", "s")),
            (Strings{"NULL|NULL|empty", "10|10|ten", "11|NULL|NULL", "9|9|nine"}));
  // Swapping the sides swaps the columns but not the order: as text "10", "11", "9", with the null
  // first.
  EXPECT_EQ(Run(*Join("T", "N", jkFull, "s", "n")),
            (Strings{"NULL|empty|NULL", "10|ten|10", "NULL|NULL|11", "9|nine|9"}));
}

TEST_F(PlanJoinTest, OnDecidesMatchesOfAnOuterJoinAndWhereFiltersItsRows) {
  // LEFT JOIN ... ON L.k = R.k AND R.w <> 'y': a left row whose partners the
  // condition refuses stays, once, with nulls.
  auto join = Join("L", "R", jkLeft);
  // Of the three partners of b, y is refused and two remain. All partners of c are refused, so c
  // appears once with nulls.
  join->SetOnExpression(Condition("R.w <> 'y' AND L.v = 'b'"));
  EXPECT_EQ(Run(*join), (Strings{"NULL|n|NULL|NULL", "1|a|NULL|NULL", "2|b|2|x", "2|b|2|z",
                                 "2|c|NULL|NULL", "4|d|NULL|NULL"}));
  auto full = Join("L", "R", jkFull);
  // No L.v is 'z', so ON refuses every pair and all 5 + 5 rows come out unmatched. WHERE runs
  // after that and drops the five left rows, whose R.w is null.
  full->SetOnExpression(Condition("L.v = 'z'"));
  full->SetWhereExpression(Condition("R.w IS NOT NULL"));
  EXPECT_EQ(Run(*full), (Strings{"NULL|NULL|NULL|m", "NULL|NULL|2|x", "NULL|NULL|2|y",
                                 "NULL|NULL|2|z", "NULL|NULL|3|q"}));
}

// L and R share only the name k, so the constructor finds one key pair. Both key columns are kept,
// and the one from R, third after L.k and L.v, is renamed to stay distinct.
TEST_F(PlanJoinTest, NaturalJoinPairsColumnsOfEqualNames) {
  auto join = std::make_unique<TQuorAOJoin>(Table("L"), Table("R"), jkInner, true, nullptr, nullptr);
  EXPECT_EQ(join->LeftKeys.Count(), 1);
  EXPECT_EQ(join->Columns[2].Name, "k_1");
  EXPECT_EQ(Run(*join).size(), 6u);
}

TEST_F(PlanJoinTest, JoinsNestAndFeedAGrouping) {
  MakeTable("M", {{"n", ftInteger}}, {{Int(3)}, {Int(2)}});
  TQTblFields rk = Refs({{"R", "k"}});
  TQTblFields mn = Refs({{"M", "n"}});
  // The key R.k is found by its table name through the inner join. All six inner rows have key 2
  // and match M's 2, while M's 3 has no partner and is kept with nulls.
  auto outer = std::make_unique<TQuorAOJoin>(Join("L", "R", jkInner), Table("M"), jkRight, false, &rk, &mn);
  EXPECT_EQ(Run(*outer), (Strings{"2|b|2|x|2", "2|b|2|y|2", "2|b|2|z|2", "2|c|2|x|2", "2|c|2|y|2",
                                  "2|c|2|z|2", "NULL|NULL|NULL|NULL|3"}));
  TQTblFields by = Refs({{"L", "v"}});
  auto grouped = std::make_unique<TQuorAOGroupBy>(Join("L", "R", jkLeft), &by);
  auto list = Items({"L.v", "=COUNT(R.w) AS c"});
  grouped->SetSelectList(list, false);
  grouped->Execute(false);
  // COUNT(R.w) skips the nulls that the left join fills in, so unmatched rows of L count 0 rather
  // than 1.
  EXPECT_EQ(Rows(*grouped), (Strings{"a|0", "b|3", "c|3", "d|0", "n|0"}));
}

TEST_F(PlanJoinTest, ConstructionErrors) {
  TQTblFields one = Refs({{"L", "k"}});
  TQTblFields two = Refs({{"L", "k"}, {"L", "v"}});
  TQTblFields same = Refs({{"L", "v"}});
  TQTblFields unknown = Refs({{"", "nope"}});
  TQTblFields ambiguous = Refs({{"", "k"}});
  TQTblFields right = Refs({{"R", "k"}});
  TQTblFields none;
  struct Case {
    const TQTblFields* left;
    const TQTblFields* right;
    int32_t code;
  } cases[] = {
      {&one, &two, 6}, {&unknown, &right, 20}, {&ambiguous, &right, 20},
      {&one, &unknown, 21}, {&none, &none, 22}, {&one, &same, 27},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] {
                TQuorAOJoin join(Table("L"), Table("R"), jkInner, false, c.left, c.right);
              }),
              c.code);
  }
  EXPECT_EQ(ErrorOf([&] {
              TQuorAOJoin join(Table("L"), Table("E"), jkLeft, true, nullptr, nullptr);
            }),
            0);
  TQTblFields bkey = Refs({{"N", "n"}});
  MakeTable("B", {{"flag", ftBoolean}}, {{Bool(true)}});
  MakeTable("D", {{"day", ftDate}}, {{DateTime(40000)}});
  TQTblFields flag = Refs({{"B", "flag"}});
  // The assignment is complete before the constructor runs, so the right key is D.day and the
  // earlier N.n is never used. Building a join of a boolean with a date succeeds; the error comes
  // only from Run.
  auto join = std::make_unique<TQuorAOJoin>(Table("B"), Table("D"), jkInner, false, &flag,
                                            &(bkey = Refs({{"D", "day"}})));
  EXPECT_EQ(ErrorOf([&] { Run(*join); }), 26);
}

}  // namespace
}  // namespace vl::testing
