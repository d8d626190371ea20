/*
 * Runs single plan operators over a small memory table and checks their rows, column types,
 * temporary tables and error codes. The operator from Table reads the stored table itself, while
 * Computed wraps it in a TQuorAOTableExpr that writes its rows to a result table. Select list,
 * condition, order, TOP and target are set first, then Execute does the work, and Rows or
 * TableRows reads the outcome as fields joined by "|". The expected rows therefore follow from the
 * five rows made in SetUp.
 */
#include "sql/plan_operator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/plan_computed.h"
#include "sql/plan_single_table.h"
#include "sql/tests/plan_fixture.h"

namespace vl::testing {
namespace {

using Strings = std::vector<std::string>;

// The rows of t are stored in the order 3, 1, 2, 1, 5 of column a. Many expected results depend on
// that order, so a change to the table reaches most tests here.
class PlanOperatorTest : public PlanFixture {
 protected:
  void SetUp() override {
    PlanFixture::SetUp();
    // t: a duplicate row, a null, and a number stored as text in c.
    MakeTable("t", {{"a", ftInteger}, {"b", ftString, 10}, {"c", ftString, 10}},
              {{Int(3), Str("x"), Str("7")},
               {Int(1), Str("y"), Str("2")},
               {Int(2), Null(ftString), Str("5")},
               {Int(1), Str("y"), Str("2")},
               {Int(5), Str("z"), Null(ftString)}});
  }

  // SELECT <items> FROM t [WHERE] [ORDER BY] [TOP], materialised through a
  // computed-columns operator.
  std::unique_ptr<TQuorAO> Computed(const Strings& items, bool distinct = false) {
    // The new operator takes over the table operator as its input, so the caller holds just the
    // outer one.
    auto op = std::make_unique<TQuorAOTableExpr>(Table("t"));
    auto list = Items(items);
    op->SetSelectList(list, distinct);
    return op;
  }
};

TEST_F(PlanOperatorTest, SingleTableIsItsOwnResultAndSelectsEveryFieldInOrder) {
  auto op = Table("t");
  // Kept as a bare pointer to show afterwards that Execute left the very same table in place and
  // made no copy.
  TQuorTable* source = op->ResultTable.get();
  std::vector<TQTblSelectListItem> none;
  op->SetSelectList(none, false);
  op->Execute(false);
  EXPECT_TRUE(op->IsBaseTable);
  EXPECT_EQ(op->ResultTable.get(), source);
  EXPECT_EQ(Rows(*op), (Strings{"3|x|7", "1|y|2", "2|NULL|5", "1|y|2", "5|z|NULL"}));
}

TEST_F(PlanOperatorTest, SingleTableAppliesWhereTopAndOrderOnTheTable) {
  auto op = Table("t");
  auto list = Items({"a", "b AS bee"});
  op->SetSelectList(list, false);
  op->SetWhereExpression(Condition("a > 1"));
  op->SetOrderBy("a", "", "");
  op->SetTopRange(2, 2);
  op->Execute(false);
  // Rows over 1 in order of a: 2, 3, 5; TOP 2 from the second row.
  EXPECT_EQ(Rows(*op), (Strings{"3|x", "5|z"}));
  EXPECT_EQ(op->Columns[1].Alias, "bee");
}

TEST_F(PlanOperatorTest, SingleTableWithForQueryLeavesWhereAndTopToTheReader) {
  auto op = Table("t");
  op->SetWhereExpression(Condition("a > 1"));
  op->SetTopRange(1, 1);
  op->Execute(true);
  // With true passed to Execute the condition and TOP are not applied: all five rows are still
  // there, although a > 1 holds for three, and the TOP range is handed on as pending.
  EXPECT_EQ(op->ResultTable->RecordCount(), 5);
  EXPECT_EQ(op->PendingTopStart(), 1);
  EXPECT_EQ(op->PendingTopCount(), 1);
}

TEST_F(PlanOperatorTest, DistinctAllFieldsOfOneTableRemovesDuplicateRows) {
  auto op = Table("t");
  auto list = Items({"t.*"});
  op->SetSelectList(list, true);
  op->Execute(false);
  // Five rows, of which the two 1|y|2 are equal, leave four.
  EXPECT_EQ(op->ResultTable->RecordCount(), 4);
}

TEST_F(PlanOperatorTest, ComputedColumnsAreMaterialisedInTheirDeclaredType) {
  // Integer / Integer is declared Float but evaluates to an Integer; the
  // stored value must be that number as a Float, not the Integer's bytes
  // read as a Float.
  auto op = Computed({"a", "=a / 2 AS half", "=c AS ctext"});
  // Drops the row with a = 5. The halves of 3, 1, 2 and 1 are then 1, 0, 1 and 0, as the division
  // of two Integers drops the fraction.
  op->SetWhereExpression(Condition("a < 5"));
  op->Execute(false);
  // SelectedColumns maps a place in the select list to an index in Columns, so the column has to
  // be looked up through it.
  EXPECT_EQ(op->Columns[static_cast<size_t>(op->SelectedColumns[1])].DataType, ftFloat);
  EXPECT_EQ(op->ResultTable->FieldByNumber(2)->DataType(), ftFloat);
  EXPECT_EQ(Rows(*op), (Strings{"3|1|7", "1|0|2", "2|1|5", "1|0|2"}));
  // Reads the table directly, past the operator's columns, to show that the stored values are
  // right and not merely the way they are read.
  EXPECT_EQ(TableRows(*op->ResultTable), (Strings{"3|1|7", "1|0|2", "2|1|5", "1|0|2"}));
}

TEST_F(PlanOperatorTest, AfterMaterializeEveryColumnReadsTheResultOrIsDead) {
  auto op = Computed({"=a + 1 AS n"});
  op->Execute(false);
  // The input is gone after Execute, so a column that still pointed to its operator or expression
  // would refer to something that no longer exists.
  EXPECT_EQ(op->Left, nullptr);
  for (int32_t c = 0; c < op->ColumnCount(); ++c) {
    const TQTblFieldLink& column = op->Columns[static_cast<size_t>(c)];
    EXPECT_EQ(column.Operator, nullptr);
    EXPECT_EQ(column.Expression, nullptr);
    // A column without a table has no value in the result. Reading it must raise 15 even while the
    // operator stands on a row.
    if (column.Table == nullptr) {
      op->First();
      TQTblValue value;
      EXPECT_EQ(ErrorOf([&] { op->GetColumnValue(value, c, true, false); }), 15);
    }
  }
  EXPECT_EQ(Rows(*op), (Strings{"4", "2", "3", "2", "6"}));
}

// TOP applies once, to the final rows: after WHERE, DISTINCT and ORDER BY.
TEST_F(PlanOperatorTest, TopCountsTheFinalRowsOnce) {
  // A start of -1 means none was given, and other starts count from 1. With order a, start 2 and
  // count 3, the sorted rows 1, 1, 2, 3, 5 lose the first and give 1, 2, 3. A count beyond the end
  // yields what there is, and a count of 0 yields no row.
  struct Case {
    bool distinct;
    std::string order;
    int32_t start, count;
    Strings rows;
  } cases[] = {
      {false, "", -1, 2, {"3|x", "1|y"}},
      {false, "", 2, 2, {"1|y", "2|NULL"}},
      {true, "", -1, 3, {"3|x", "1|y", "2|NULL"}},  // the first of equal rows stays
      {true, "", 2, 2, {"1|y", "2|NULL"}},
      {false, "a", 2, 3, {"1|y", "2|NULL", "3|x"}},
      {true, "a", -1, 10, {"1|y", "2|NULL", "3|x", "5|z"}},
      {false, "", -1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.count) + " " + c.order);
    auto op = Computed({"a", "b"}, c.distinct);
    op->SetOrderBy(c.order, "", "");
    op->SetTopRange(c.start, c.count);
    op->Execute(false);
    EXPECT_EQ(Rows(*op), c.rows);
  }
}

TEST_F(PlanOperatorTest, SelectIntoATargetHoldsTheFinalRowsAndRefusesAnExistingTable) {
  {
    // The inner scope destroys the operator before the table is opened, which shows that a named
    // target outlives it, unlike a temporary result.
    auto op = Computed({"a", "b AS bee"}, true);
    // Naming a in the second argument too makes it descending: the distinct rows 5, 3, 2, 1 are
    // then cut to the first three.
    op->SetOrderBy("a", "a", "");
    op->SetTopRange(-1, 3);
    op->SetTarget(true, "r", "");
    op->Execute(false);
  }
  TQuorTable r;
  r.SetDatabaseName("MEMORY");
  r.SetInMemory(true);
  r.SetTableName("r");
  r.Open();
  EXPECT_EQ(r.FieldByNumber(2)->FieldName(), "bee");
  EXPECT_EQ(TableRows(r), (Strings{"5|z", "3|x", "2|NULL"}));
  r.Close();
  auto again = Computed({"a"});
  again->SetTarget(true, "r", "");
  EXPECT_EQ(ErrorOf([&] { again->Execute(false); }), 2117);
  r.Open();
  // The refused run must leave the existing table as it was, still with its three rows.
  EXPECT_EQ(r.RecordCount(), 3);
  // Without memory or a file named, the target joins the database of the
  // tables read (found before the inputs are gone).
  auto beside = Computed({"=a + 1 AS n"});
  beside->SetWhereExpression(Condition("a = 5"));
  beside->SetTarget(false, "r3", "");
  beside->Execute(false);
  EXPECT_EQ(beside->ResultTable->DatabaseName(), "MEMORY");
  EXPECT_EQ(TableRows(*beside->ResultTable), Strings{"6"});
}

TEST_F(PlanOperatorTest, SelectIntoFromOneTableKeepsWhereAndTop) {
  {
    auto op = Table("t");
    auto list = Items({"a", "c"});
    op->SetSelectList(list, false);
    op->SetWhereExpression(Condition("a <> 3"));
    op->SetTopRange(-1, 2);
    op->SetTarget(true, "r2", "");
    // Execute gets true as for a query, but with a target the condition and TOP must be applied to
    // the stored rows: 1, 2, 1, 5 pass, and the first two are kept.
    op->Execute(true);
  }
  TQuorTable r;
  r.SetDatabaseName("MEMORY");
  r.SetInMemory(true);
  r.SetTableName("r2");
  r.Open();
  EXPECT_EQ(TableRows(r), (Strings{"1|2", "2|5"}));
}

TEST_F(PlanOperatorTest, TemporaryResultsAreDeletedWithTheirOperator) {
  TQuorTable probe;
  probe.SetDatabaseName("MEMORY");
  probe.SetInMemory(true);
  auto temporaries = [&] {
    int count = 0;
    // Temporary tables are told apart by the "@" at the start of their names.
    for (const std::string& name : probe.GetTableNames()) count += name.starts_with("@") ? 1 : 0;
    return count;
  };
  for (int i = 0; i < 20; ++i) {
    auto op = Computed({"=a * 2 AS d"});
    op->Execute(false);
    // The operator of the previous round was destroyed at the end of its loop body, so one table
    // is there in each round and the number doesn't grow.
    EXPECT_EQ(temporaries(), 1);
  }
  EXPECT_EQ(temporaries(), 0);
}

TEST_F(PlanOperatorTest, ValueThatCannotTakeTheFieldTypeRaises) {
  // c holds "7", "2", "5" and a null: as a date none of them converts.
  auto op = std::make_unique<TQuorAOTableExpr>(Table("t"));
  auto list = Items({"=c AS d"});
  op->SetSelectList(list, false);
  // The declared type is replaced after the select list has made the column and before Execute
  // stores it, which forces text into a Date field.
  op->Columns[static_cast<size_t>(op->SelectedColumns[0])].DataType = ftDate;
  const int32_t code = ErrorOf([&] { op->Execute(false); });
  EXPECT_TRUE(code == 2093 || code == 2092) << code;
}

TEST_F(PlanOperatorTest, MemoValuesSurviveMaterialising) {
  const std::string long_text(3000, 'm');
  MakeTable("notes", {{"id", ftInteger}, {"body", ftMemo}},
            {{Int(1), Str(long_text)}, {Int(2), Null(ftMemo)}});
  auto op = std::make_unique<TQuorAOTableExpr>(Table("notes"));
  // The computed second item sits beside a plain memo, so the memo has to be carried over into the
  // result table along with it.
  auto list = Items({"body", "=id + 0 AS k"});
  op->SetSelectList(list, false);
  op->Execute(false);
  EXPECT_EQ(Rows(*op), (Strings{long_text + "|1", "NULL|2"}));
}

TEST_F(PlanOperatorTest, ErrorCodesOfColumnsAndSelectLists) {
  auto op = Table("t", "x");
  TQTblValue value;
  std::string name;
  // t has the columns 0 to 2, so 9, -1 and 3 are all out of range. Each method reports that with a
  // code of its own.
  EXPECT_EQ(ErrorOf([&] { op->GetColumnValue(value, 9, true, false); }), 41);
  EXPECT_EQ(ErrorOf([&] { op->GetColumnName(-1, true, name); }), 11);
  EXPECT_EQ(ErrorOf([&] { op->GetColumnSize(3); }), 42);
  EXPECT_EQ(ErrorOf([&] { op->GetColumnType(3); }), 45);
  op->First();
  EXPECT_EQ(ErrorOf([&] { op->GetColumnValue(value, 0, false, false); }), 16);
  // The table was given the alias x, so the qualifier y matches nothing.
  auto bad_table = Items({"y.a"});
  EXPECT_EQ(ErrorOf([&] { op->SetSelectList(bad_table, false); }), 14);
  auto missing = Items({"nope"});
  EXPECT_EQ(ErrorOf([&] { op->SetSelectList(missing, false); }), 33);
  EXPECT_EQ(ErrorOf([&] { Table("absent"); }), 4);
  auto computed = Computed({"a"});
  // A number is no condition. Setting it is accepted, and the error comes when Execute runs.
  computed->SetWhereExpression(Value("a + 1"));
  EXPECT_EQ(ErrorOf([&] { computed->Execute(false); }), 47);
}

TEST_F(PlanOperatorTest, HiddenSelectedColumnRaisesOnMaterialise) {
  auto op = Computed({"a"});
  // Hidden is set after the column was selected, a conflict that shows up when the rows are to be
  // stored.
  op->Columns[static_cast<size_t>(op->SelectedColumns[0])].Hidden = true;
  EXPECT_EQ(ErrorOf([&] { op->Execute(false); }), 24);
}

TEST_F(PlanOperatorTest, MakeColumnNamesExtendsRepeatedNames) {
  FakeOperator op("t");
  for (const char* name : {"ID", "id", "Id", "other"}) op.AddColumn(name, ftInteger);
  op.MakeColumnNames();
  Strings names;
  for (const TQTblFieldLink& c : op.Columns) names.push_back(c.Name);
  // Names that differ in case alone count as repeated. "id" becomes "id_1"; "Id" can't take
  // "Id_1", which would repeat that, so a further digit follows and gives "Id_12".
  EXPECT_EQ(names, (Strings{"ID", "id_1", "Id_12", "other"}));
}

TEST_F(PlanOperatorTest, DuplicateAliasesAndDbInfo) {
  auto tree = std::make_unique<TQuorAOTableExpr>(Table("t", "x"));
  std::string session, database;
  GetDbInfo(tree.get(), session, database);
  EXPECT_EQ(database, "MEMORY");
  EXPECT_NO_THROW(CheckDuplicateAliases(tree.get()));
  // The outer operator now has the alias of its own input but for the case, which is enough to
  // count as a duplicate.
  tree->Alias = "X";
  EXPECT_EQ(ErrorOf([&] { CheckDuplicateAliases(tree.get()); }), 1093);
  FakeOperator fake("f");
  EXPECT_EQ(ErrorOf([&] { GetDbInfo(&fake, session, database); }), -1);
}

TEST_F(PlanOperatorTest, FindColumnsByQualifierNameAndStar) {
  auto op = std::make_unique<TQuorAOTableExpr>(Table("t", "x"));
  TtvIntArray found(0, 4, 64);
  EXPECT_EQ(op->FindColumns("b", "x", false, &found, false), 1);
  EXPECT_EQ(op->FindColumns("b", "other", false, nullptr, false), 0);
  EXPECT_EQ(op->FindColumns("*", "", false, nullptr, false), 3);
  EXPECT_TRUE(op->Columns[1].Hidden);
  // The qualifier is now the table's own name in another case, not the alias x. This search, with
  // true as its third argument, also makes the column visible, which the searches before it did
  // not.
  EXPECT_EQ(op->FindColumns("B", "T", true, nullptr, false), 1);
  EXPECT_FALSE(op->Columns[1].Hidden);
}

}  // namespace
}  // namespace vl::testing
