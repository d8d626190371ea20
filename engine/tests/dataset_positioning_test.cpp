// Positioning by key: ranges with inclusive and exclusive bounds, GotoKey,
// switching the index of an open dataset, FindRecordById, bookmarks and
// RecNo among equal keys, FindFirst/FindNext.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tests/dataset_fixture.h"
#include "platform/exception.h"

namespace vl {
namespace {

// Opened through this fixture, table R has four index positions: 0 is the record-id order, then
// ByKey at 1, ByKeyName at 2 and ByName at 3, in the order they are added here. Tests below rely
// on these numbers, so a new index belongs at the end.
class DatasetPositioningTest : public DatasetFixture {
 protected:
  void SetUp() override {
    DatasetFixture::SetUp();
    TFieldDefs fields;
    fields.Add("Key", ftInteger);
    fields.Add("Name", ftString, 10);
    TIndexDefs indexes;
    indexes.Add("ByKey", "Key", {});
    indexes.Add("ByKeyName", "Key;Name", {});
    indexes.Add("ByName", "Name", {});
    MakeTable("R", fields, indexes);
  }
  static void Add(TQuorDataset& ds, int key, const std::string& name) {
    ds.Append();
    ds.FieldByName("Key").SetAsInteger(key);
    ds.FieldByName("Name").SetAsString(name);
    ds.Post();
  }
  // SetKeyExclusive acts on the bound being edited, so each call has to follow its own
  // SetRangeStart or SetRangeEnd. ApplyRange comes last and ends the key editing without a Post.
  static void Range(TQuorDataset& ds, int start, bool start_exclusive, int end, bool end_exclusive) {
    ds.SetRangeStart();
    ds.FieldByName("Key").SetAsInteger(start);
    ds.SetKeyExclusive(start_exclusive);
    ds.SetRangeEnd();
    ds.FieldByName("Key").SetAsInteger(end);
    ds.SetKeyExclusive(end_exclusive);
    ds.ApplyRange();
  }
};

TEST_F(DatasetPositioningTest, RangesOnEmptyOneRecordAndAllEqualTables) {
  const struct {
    std::vector<int> keys;
    int start;
    bool start_exclusive;
    int end;
    bool end_exclusive;
    int expected;
  } cases[] = {
      {{}, 0, false, 9, false, 0},  // an empty table has nothing to compare
      {{}, 5, true, 5, true, 0},
      {{5}, 5, false, 5, false, 1},
      {{5}, 5, true, 5, false, 0},
      {{5}, 5, false, 5, true, 0},
      {{5}, 4, true, 6, true, 1},
      {{5}, 6, false, 9, false, 0},  // a start beyond every record
      {{5}, 0, false, 4, false, 0},  // an end before every record
      {{5, 5, 5}, 5, false, 5, false, 3},
      {{5, 5, 5}, 5, true, 9, false, 0},
      {{5, 5, 5}, 0, false, 5, true, 0},
      {{5, 5, 5}, 4, true, 5, false, 3},
      {{1, 5, 5, 9}, 5, false, 5, true, 0},  // inclusive and exclusive at one key
      {{1, 5, 5, 9}, 1, true, 9, true, 2},
      {{1, 5, 5, 9}, 1, false, 9, false, 4},
  };
  // Numbers a fresh table for each case (R0, R1 and so on), so records of one case never count in
  // another and the fixture's R stays out of it.
  int table = 0;
  for (const auto& c : cases) {
    const std::string name = "R" + std::to_string(table++);
    TFieldDefs fields;
    fields.Add("Key", ftInteger);
    fields.Add("Name", ftString, 10);
    TIndexDefs indexes;
    indexes.Add("ByKey", "Key", {});
    MakeTable(name, fields, indexes);
    TQuorDataset& ds = OpenDataset(name, "ByKey");
    for (int key : c.keys) Add(ds, key, "n");
    Range(ds, c.start, c.start_exclusive, c.end, c.end_exclusive);
    SCOPED_TRACE(name);
    EXPECT_TRUE(ds.RangeActive());
    EXPECT_EQ(ds.RecordCount(), c.expected);
    EXPECT_EQ(static_cast<int>(Ids(ds).size()), c.expected);
    // A record posted inside the range shows; one outside does not.
    Add(ds, c.start, "in?");
    // The count after Refresh is kept and compared with the count of the same range cancelled and
    // set anew; both ways of building the range must agree on whether the added record belongs.
    ds.Refresh();
    const int after_rebuild = ds.RecordCount();
    ds.CancelRange();
    Range(ds, c.start, c.start_exclusive, c.end, c.end_exclusive);
    EXPECT_EQ(ds.RecordCount(), after_rebuild);
    ds.CancelRange();
    // The extra record was stored even when the range hid it. For keys {5} with an exclusive start
    // at 5 the range shows 0 records, yet 2 remain once it is cancelled.
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.keys.size()) + 1);
  }
}

TEST_F(DatasetPositioningTest, AnExclusiveBoundDropsARecordPostedOnIt) {
  TQuorDataset& ds = OpenDataset("R", "ByKey");
  for (int key : {1, 3, 5, 7}) Add(ds, key, "k");
  // Both bounds are exclusive, so of 1, 3, 5 and 7 only 5 lies strictly between 3 and 7.
  Range(ds, 3, true, 7, true);
  EXPECT_EQ(Texts(ds, "Key"), (std::vector<std::string>{"5"}));
  Add(ds, 3, "edge");  // level with the exclusive start: not in the range
  Add(ds, 7, "edge");
  EXPECT_EQ(Texts(ds, "Key"), (std::vector<std::string>{"5"}));
  Add(ds, 6, "in");
  EXPECT_EQ(Texts(ds, "Key"), (std::vector<std::string>{"5", "6"}));
  // The list kept up to date post by post must equal the one shown after a refresh.
  ds.Refresh();
  EXPECT_EQ(Texts(ds, "Key"), (std::vector<std::string>{"5", "6"}));
}

TEST_F(DatasetPositioningTest, GotoKeyOnTheLeadingFieldOfATwoFieldIndex) {
  TQuorDataset& ds = OpenDataset("R", "ByKeyName");
  Add(ds, 2, "b");
  Add(ds, 1, "z");
  Add(ds, 2, "a");
  ds.SetKey();
  ds.FieldByName("Key").SetAsInteger(2);
  // Compares Key alone and leaves Name out of the search. Index order is (1,z), (2,a), (2,b), so
  // the first match is "a" although "b" was appended earlier.
  ds.SetKeyFieldCount(1);
  ASSERT_TRUE(ds.GotoKey());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "a");
  ds.SetKey();
  ds.FieldByName("Key").SetAsInteger(3);
  EXPECT_FALSE(ds.GotoKey());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "a");  // the cursor stays
  // Only fields of the current index take key values.
  ds.SetIndexName("ByKey");
  ds.SetKey();
  EXPECT_THROW(ds.FieldByName("Name").SetAsString("x"), Exception);
  // The refused assignment leaves the dataset still editing the key; Post ends that state and
  // stores the key, not a record.
  ds.Post();
}

// A failed GotoKey leaves the cursor where it was; the next move must then
// really move, or a following Delete would remove the record left behind.
TEST_F(DatasetPositioningTest, EveryMoveAfterAFailedGotoKeyMovesAndDeletesTheRightRecord) {
  // Each case pairs one way of moving with the name it must land on, starting from "b" after the
  // failed search.
  const struct {
    const char* move;
    std::string expected;
  } cases[] = {
      {"GotoKey", "c"}, {"Locate", "d"}, {"FindFirst", "a"}, {"SetRecNo", "a"}, {"Last", "d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move);
    TQuorDataset& ds = OpenDataset("R", "ByKeyName");
    while (!ds.IsEmpty()) ds.Delete();
    Add(ds, 1, "a");
    Add(ds, 2, "b");
    Add(ds, 3, "c");
    Add(ds, 4, "d");
    ASSERT_TRUE(ds.Locate("Name", Variant("b"), {}));
    ds.SetKey();
    // Key 9 lies beyond the four records, so the search fails while the cursor is parked on "b".
    ds.FieldByName("Key").SetAsInteger(9);
    ASSERT_FALSE(ds.GotoKey());
    ASSERT_EQ(ds.FieldByName("Name").AsString(), "b");
    const std::string move = c.move;
    // SetRecNo and Last give no result to check, so for them this stays true and the name
    // comparison alone decides.
    bool moved = true;
    if (move == "GotoKey") {
      ds.SetKey();
      ds.FieldByName("Key").SetAsInteger(3);
      ds.SetKeyFieldCount(1);
      moved = ds.GotoKey();
    } else if (move == "Locate") {
      moved = ds.Locate("Name", Variant("d"), {});
    } else if (move == "FindFirst") {
      ds.SetFilter("Name = 'a'");
      moved = ds.FindFirst();
    } else if (move == "SetRecNo") {
      ds.SetRecNo(1);
    } else {
      ds.Last();
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(ds.FieldByName("Name").AsString(), c.expected);
    // Delete must remove the record just shown, not "b". After the GotoKey case, for example, "c"
    // goes and a, b, d remain.
    ds.Delete();
    std::vector<std::string> rest{"a", "b", "c", "d"};
    std::erase(rest, c.expected);
    // Drops the filter set by the FindFirst case before the whole table is listed.
    ds.SetFilter("");
    EXPECT_EQ(Texts(ds, "Name"), rest);
    ds.Close();
  }
}

// Cancel in dsSetKey leaves the state and puts the key back as it was, for
// a fresh SetKey and for a range bound alike.
TEST_F(DatasetPositioningTest, CancelInSetKeyDropsTheKeyEdits) {
  TQuorDataset& ds = OpenDataset("R", "ByKey");
  Add(ds, 1, "a");
  Add(ds, 2, "b");
  Add(ds, 3, "c");
  ds.SetKey();
  ds.FieldByName("Key").SetAsInteger(2);
  // Post in this state keeps 2 as the search key, which the cancelled edit below must bring back.
  ds.Post();
  ds.SetKey();
  ds.FieldByName("Key").SetAsInteger(3);
  ds.SetKeyExclusive(true);
  ds.Cancel();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_FALSE(ds.KeyExclusive());
  ASSERT_TRUE(ds.GotoKey());  // the key posted before the cancelled one
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "b");

  Range(ds, 2, false, 3, false);
  ds.SetRangeEnd();
  ds.FieldByName("Key").SetAsInteger(2);
  // The end bound goes back from 2 to 3. Had the edit survived, the range applied next would show
  // only "b".
  ds.Cancel();
  EXPECT_EQ(ds.State(), dsBrowse);
  ds.ApplyRange();
  EXPECT_EQ(Texts(ds, "Name"), (std::vector<std::string>{"b", "c"}));
}

TEST_F(DatasetPositioningTest, SwitchingTheIndexOfAnOpenDatasetKeepsTheCurrentRecord) {
  TQuorDataset& ds = OpenDataset("R");
  Add(ds, 3, "c");
  Add(ds, 1, "a");
  Add(ds, 2, "b");
  // Without an index the records stand in the order they were appended, c, a, b, so the second is
  // "a". By key it becomes the first, hence RecNo 1 after the switch.
  ds.SetRecNo(2);
  ASSERT_EQ(ds.FieldByName("Name").AsString(), "a");
  ds.SetIndexName("ByKey");
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "a");
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(Texts(ds, "Name"), (std::vector<std::string>{"a", "b", "c"}));
  // Choosing by field names finds ByName at position 3 and leaves IndexName empty.
  ds.SetIndexFieldNames("Name");
  EXPECT_EQ(ds.IndexName(), "");
  EXPECT_EQ(ds.CurrentIndex(), 3);
  EXPECT_THROW(ds.SetIndexFieldNames("Missing"), Exception);
  EXPECT_THROW(ds.SetIndexName("NoSuchIndex"), Exception);
  EXPECT_EQ(ds.CurrentIndex(), 3);  // the old choice stays
  EXPECT_EQ(Texts(ds, "Name"), (std::vector<std::string>{"a", "b", "c"}));
  try {
    // Positions count from 0, so Count(), here 4, is the first number past the last index.
    ds.OpenIndex("", ds.DataManager()->Indexes().Count());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Error in TQuorDataSet.OpenIndex - index number \"4\" not found!");
  }
  std::vector<std::string> names;
  ds.GetIndexNames(names);
  // The three named indexes plus the one at position 0.
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(names[1], "ByKey");
  // At open, IndexFieldNames chooses the index.
  TQuorDataset& other = *datasets_.emplace_back(std::make_unique<TQuorDataset>());
  other.SetDatabaseName("MEMORY");
  other.SetTableName("R");
  other.SetInMemory(true);
  other.SetIndexFieldNames("Key");
  other.Open();
  // "Key" picks ByKey at 1, not ByKeyName at 2, which merely begins with that field.
  EXPECT_EQ(other.CurrentIndex(), 1);
}

TEST_F(DatasetPositioningTest, RecordsWithEqualKeysAreFoundByIdAndBookmark) {
  TQuorDataset& ds = OpenDataset("R", "ByKey");
  // Alternating keys give twenty records with key 0, then twenty with key 1, so the key alone
  // cannot tell a record from its neighbours.
  for (int i = 0; i < 40; ++i) Add(ds, i % 2, "n" + std::to_string(i));
  std::vector<TBookmark> marks;
  std::vector<std::string> names;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    marks.push_back(ds.GetBookmark());
    names.push_back(ds.FieldByName("Name").AsString());
  }
  // Steps of 7 visit positions 0, 7, 14, 21, 28 and 35, three in each group of equal keys. RecNo
  // counts from 1, hence the added one.
  for (size_t i = 0; i < marks.size(); i += 7) {
    ds.GotoBookmark(marks[i]);
    EXPECT_EQ(ds.FieldByName("Name").AsString(), names[i]);
    EXPECT_EQ(ds.RecNo(), static_cast<int>(i) + 1);
  }
  ds.GotoBookmark(marks.back());
  EXPECT_EQ(ds.RecNo(), 40);
  // Ids run from 1 to 40 here, so 999 is absent, and both forms of the lookup report that as -1.
  EXPECT_EQ(ds.FindRecordById(999), -1);
  EXPECT_EQ(ds.FindRecordById(999, false, true), -1);
  // Raw: the position in the record-id index, which is the id order.
  EXPECT_EQ(ds.FindRecordById(5, false, true), 4);
  EXPECT_EQ(ds.FindRecordById(5), 2);  // ids 1, 3, 5 ... carry key 0
}

TEST_F(DatasetPositioningTest, FindFirstAndFindNextWalkTheFindList) {
  TQuorDataset& ds = OpenDataset("R", "ByName");
  for (const char* name : {"Joe", "Ann", "John", "Jo", "Mike"}) Add(ds, 1, name);
  // By name the order is Ann, Jo, Joe, John, Mike, and the star selects the middle three.
  ds.SetFilter("Name = 'Jo*'");
  ASSERT_TRUE(ds.FindFirst());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Jo");
  ASSERT_TRUE(ds.FindNext());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Joe");
  // Posting a change to a field outside the filter must not lose the place in the find list: the
  // next match after "Joe" is still "John".
  ds.Edit();
  ds.FieldByName("Key").SetAsInteger(2);
  ds.Post();
  ASSERT_TRUE(ds.FindNext());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "John");
  EXPECT_FALSE(ds.FindNext());
  ASSERT_TRUE(ds.FindLast());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "John");
  ASSERT_TRUE(ds.FindPrior());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Joe");
  // Without the star only whole values match.
  ds.SetFilter("Name = 'Jo'");
  ASSERT_TRUE(ds.FindFirst());
  EXPECT_FALSE(ds.FindNext());
  // A BDE-like filter that is not applied moves plainly.
  ds.SetBDELikeFilter(true);
  ds.First();
  ASSERT_TRUE(ds.FindNext());
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Jo");
}

}  // namespace
}  // namespace vl
