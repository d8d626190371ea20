// Filling an empty table in one go (BeginDirectAppend ... EndDirectAppend):
// the rows, their ids and every index come out as row-by-row inserts leave
// them; tables the fill cannot keep sound are refused; a value that does
// not convert raises, and a fill given up leaves a usable table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/tbl_exception.h"
#include "base/value_convert.h"
#include "engine/tests/dataset_fixture.h"

namespace vl {
namespace {

// Works on table "E", which starts empty and has two indexes that allow duplicates, so a direct
// fill is accepted.
class DatasetAppendTest : public DatasetFixture {
 protected:
  void SetUp() override {
    DatasetFixture::SetUp();
    TFieldDefs fields;
    fields.Add("Name", ftString, 12);
    fields.Add("Kind", ftInteger);
    TIndexDefs indexes;
    indexes.Add("ByName", "Name", {});
    indexes.Add("ByKind", "Kind", {});
    MakeTable("E", fields, indexes);
  }
  static TQTblValue Text(const std::string& text) {
    TQTblValue value;
    ValueSetString(value, text);
    return value;
  }
  static TQTblValue Number(int32_t n) {
    TQTblValue value;
    ValueSetInteger(value, n);
    return value;
  }
  // Runs the steps one row needs, in order: start it, set its values by zero-based field position,
  // append it. A row that is started but not appended never reaches the table.
  static void Row(TQuorDataset& ds, const TQTblValue& name, const TQTblValue& kind) {
    ds.StartDirectRow();
    ds.SetDirectRowValue(name, 0);
    ds.SetDirectRowValue(kind, 1);
    ds.AppendDirectRow();
  }
  // Lists the kinds in the dataset's current order and writes nulls as "NULL", so that they cannot
  // pass for a number.
  static std::vector<std::string> Kinds(TQuorDataset& ds) {
    std::vector<std::string> kinds;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      const TField& kind = ds.FieldByName("Kind");
      kinds.push_back(kind.IsNull() ? "NULL" : std::to_string(kind.AsInteger()));
    }
    return kinds;
  }
};

TEST_F(DatasetAppendTest, FillGivesTheRowsFreshIdsAndSortedIndexes) {
  TQuorDataset& ds = OpenDataset("E", "ByName");
  ASSERT_TRUE(ds.BeginDirectAppend());
  TQTblValue real;
  ValueSetFloat(real, 2.0);
  TQTblValue null_kind;
  ValueSetNull(null_kind, ftInteger);
  // The rows go in as c, a, b, d, an order that neither index has, so the sorted results below
  // must come from the indexes.
  Row(ds, Text("c"), Number(3));
  Row(ds, Text("a"), real);  // another type: converted, not copied as bytes
  Row(ds, Text("b"), Text("7"));
  Row(ds, Text("d"), null_kind);
  ds.EndDirectAppend();

  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(Texts(ds, "Name"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(Kinds(ds), (std::vector<std::string>{"2", "7", "3", "NULL"}));
  TQuorDataset& by_kind = OpenDataset("E", "ByKind");
  // Null sorts first, then 2, 3 and 7, which gives d, a, c, b.
  EXPECT_EQ(Texts(by_kind, "Name"), (std::vector<std::string>{"d", "a", "c", "b"}));

  // A record added afterwards the ordinary way gets an id of its own and
  // its place in the index.
  ds.Append();
  ds.FieldByName("Name").SetAsString("bb");
  ds.FieldByName("Kind").SetAsInteger(5);
  ds.Post();
  const std::vector<uint32_t> ids = Ids(ds);
  // A set drops duplicates, so five entries mean that the new record repeats no id handed out by
  // the fill.
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), 5u);
  EXPECT_EQ(Texts(ds, "Name"), (std::vector<std::string>{"a", "b", "bb", "c", "d"}));
  // The second dataset was opened before the insert and still sees it: kind 5 puts "bb" between c
  // (3) and b (7).
  EXPECT_EQ(Texts(by_kind, "Name"), (std::vector<std::string>{"d", "a", "c", "bb", "b"}));
}

TEST_F(DatasetAppendTest, TablesTheFillCannotKeepSoundAreRefused) {
  TFieldDefs fields;
  fields.Add("Name", ftString, 12);
  TIndexDefs unique;
  unique.Add("U", "Name", {ixUnique});
  MakeTable("Unique", fields, unique);
  TFieldDefs with_memo;
  with_memo.Add("Name", ftString, 12);
  with_memo.Add("Note", ftMemo);
  const TIndexDefs none;
  MakeTable("Memo", with_memo, none);
  TFieldDefs required;
  required.Add("Name", ftString, 12, true);
  MakeTable("Required", required, none);

  // Two datasets are opened on "E": one makes the table non-empty, the other is closed. Each gives
  // a further reason for refusal beside the three table layouts.
  TQuorDataset& filled = OpenDataset("E");
  filled.Append();
  filled.FieldByName("Name").SetAsString("x");
  filled.Post();
  TQuorDataset& closed = OpenDataset("E");
  closed.Close();
  for (TQuorDataset* ds : {&OpenDataset("Unique"), &OpenDataset("Memo"),
                           &OpenDataset("Required"), &filled, &closed}) {
    SCOPED_TRACE(ds->TableName());
    EXPECT_FALSE(ds->BeginDirectAppend());
    // A refused begin leaves no fill running, so starting a row must raise instead of writing to
    // the table.
    EXPECT_ANY_THROW(ds->StartDirectRow());
  }
  // A refused table still takes rows one by one.
  filled.InsertDirect();
  filled.SetFieldValue(Text("y"), 0);
  filled.PostDirect();
  EXPECT_EQ(filled.RecordCount(), 2);
}

// Row "b" is complete when the second row fails on text that is no integer. Giving up with false
// drops the unfinished row but keeps "b", and the index then takes "a" in its proper place.
TEST_F(DatasetAppendTest, ValueThatDoesNotConvertRaisesAndAGivenUpFillLeavesAUsableTable) {
  TQuorDataset& ds = OpenDataset("E", "ByName");
  ASSERT_TRUE(ds.BeginDirectAppend());
  Row(ds, Text("b"), Number(1));
  ds.StartDirectRow();
  EXPECT_THROW(ds.SetDirectRowValue(Text("not a number"), 1), QTblException);
  ds.EndDirectAppend(false);
  ds.Append();
  ds.FieldByName("Name").SetAsString("a");
  ds.Post();
  EXPECT_EQ(Texts(ds, "Name"), (std::vector<std::string>{"a", "b"}));
}

// Closing in the middle of a fill must finish it as EndDirectAppend would: both rows stay and the
// index is sorted after reopening. The fill does not resume with Open, and ordinary appends work
// again.
TEST_F(DatasetAppendTest, ClosingTheTableEndsTheFill) {
  TQuorDataset& ds = OpenDataset("E", "ByName");
  ASSERT_TRUE(ds.BeginDirectAppend());
  Row(ds, Text("b"), Number(2));
  Row(ds, Text("a"), Number(1));
  ds.Close();
  EXPECT_ANY_THROW(ds.StartDirectRow());
  ds.Open();
  EXPECT_EQ(Texts(ds, "Name"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(ds.BeginDirectAppend());  // it holds records now
  ds.Append();
  ds.FieldByName("Name").SetAsString("c");
  ds.Post();
  EXPECT_EQ(Texts(ds, "Name"), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace vl
