/*
 * Runs datasets against a small table of people and checks what a caller sees: the visible order,
 * the current record, the counts and the errors raised. Most tests share a fixture that opens a
 * memory database, creates the table through a data manager, and hands out open datasets that it
 * closes before the database. Where two datasets are open, one changes the table and the other
 * reads it, so they share the stored records while each keeps its own cursor and filter. The last
 * tests do without the fixture: one checks the helpers for field names, the other writes to a
 * temporary folder and reads the record back through a second dataset.
 */
#include "engine/quor_dataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/collation.h"
#include "base/tbl_exception.h"
#include "base/tbl_value.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "platform/database_error.h"
#include "platform/field_factory.h"
#include "platform/exception.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// A memory database with table "People" (Name string 10 with a unique
// index, Age integer) and a dataset on it.
class QuorDatasetTest : public ::testing::Test {
 protected:
  // The collation is set first because the unique index orders text by it. The database must be
  // open before its manager is dereferenced, and the table must exist before OpenDataset is
  // called. The table starts without records.
  void SetUp() override {
    InitCollation("en_US");
    db_.SetDatabaseName("MEMORY");
    db_.SetInMemory(true);
    db_.Open();
    TFieldDefs fields;
    fields.Add("Name", ftString, 10);
    fields.Add("Age", ftInteger);
    // Add never fills this field, so it stays null until a test writes it.
    fields.Add("Joined", ftDate);
    TIndexDefs indexes;
    indexes.Add("ByName", "Name", TIndexOptions{ixUnique});
    // The maker lives only until SetUp returns; the table it made stays with the database, where
    // the datasets find it by name.
    TQuorDataManager maker("People", *db_.Manager());
    maker.CreateTable(fields, indexes, 10, false);
  }
  // Takes things down in the reverse order of their making: the datasets use the database, so they
  // are closed and destroyed before it is closed, and the engine's shared state goes last.
  void TearDown() override {
    for (auto& ds : datasets_) ds->Close();
    datasets_.clear();
    db_.Close();
    ShutDownTableEngine();
  }

  // Opens one more dataset on the same table, ordered by ByName, so the visible order is that of
  // the names and not that of entry. The fixture owns the dataset; a test may close it early, and
  // TearDown closes it again.
  TQuorDataset& OpenDataset() {
    datasets_.push_back(std::make_unique<TQuorDataset>());
    TQuorDataset& ds = *datasets_.back();
    ds.SetDatabaseName("MEMORY");
    ds.SetTableName("People");
    ds.SetInMemory(true);
    ds.SetIndexName("ByName");
    ds.Open();
    return ds;
  }
  // Leaves the dataset on the posted record, unless a filter keeps that record out of the list. A
  // name already in the table makes Post raise, because ByName is unique.
  static void Add(TQuorDataset& ds, const std::string& name, int age) {
    ds.Append();
    ds.FieldByName("Name").SetAsString(name);
    ds.FieldByName("Age").SetAsInteger(age);
    ds.Post();
  }
  // The names in visible order, walked with First/Next.
  static std::vector<std::string> Names(TQuorDataset& ds) {
    // The walk uses the dataset's own cursor and leaves it at the end, so a test that needs a
    // current record afterwards must move to one again.
    std::vector<std::string> names;
    for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(ds.FieldByName("Name").AsString());
    return names;
  }
  using Names_ = std::vector<std::string>;

  TQuorDatabase db_;
  // Held by pointer so that the references OpenDataset has returned stay valid when the vector
  // grows.
  std::vector<std::unique_ptr<TQuorDataset>> datasets_;
};

TEST_F(QuorDatasetTest, OpensWithTheTableFieldsAndAnEmptyList) {
  TQuorDataset& ds = OpenDataset();
  ASSERT_EQ(ds.FieldCount(), 3);
  EXPECT_EQ(ds.FieldDefs().Count(), 3);
  EXPECT_EQ(ds.FieldByName("Name").Size(), 10);
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.RecordCount(), 0);
  // The two positions count differently: CurrentPos gives -1 when there is no record, while RecNo
  // counts from 1 and gives 0.
  EXPECT_EQ(ds.CurrentPos(), -1);
  EXPECT_EQ(ds.RecNo(), 0);
}

TEST_F(QuorDatasetTest, DefinitionsOfAClosedDatasetLeaveTheDatabaseAsItWas) {
  const int32_t references = db_.RefCount();
  TQuorDataset ds;
  ds.SetDatabaseName("MEMORY");
  ds.SetTableName("People");
  ds.SetInMemory(true);
  ds.InitFieldDefs();
  EXPECT_EQ(ds.FieldDefs().Count(), 3);
  EXPECT_FALSE(ds.Active());
  EXPECT_FALSE(ds.TableOpen());
  // Reading the definitions may need the table for a moment, but the reference count must be back
  // where it started. Only Open keeps a reference, and Close gives it back.
  EXPECT_EQ(db_.RefCount(), references);
  ds.Open();
  EXPECT_EQ(db_.RefCount(), references + 1);
  ds.Close();
  EXPECT_EQ(db_.RefCount(), references);
}

TEST_F(QuorDatasetTest, AppendedRecordsFollowTheIndexAndStayCurrent) {
  TQuorDataset& ds = OpenDataset();
  Add(ds, "carol", 40);
  Add(ds, "alice", 30);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "alice");  // the posted record stays current
  // RecNo is the place in index order, counted from 1. "alice" was entered second but sorts before
  // "carol", so she is at 1; "bob" then goes between them and is at 2.
  EXPECT_EQ(ds.RecNo(), 1);
  Add(ds, "bob", 20);
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(Names(ds), (Names_{"alice", "bob", "carol"}));
  ds.Last();
  EXPECT_EQ(ds.FieldByName("Age").AsInteger(), 40);
  ds.SetRecNo(2);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "bob");
  ds.SetRecNo(9);  // beyond the list: nothing
  EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(QuorDatasetTest, EditMovesTheRecordInTheIndexAndKeepsItCurrent) {
  TQuorDataset& ds = OpenDataset();
  for (auto name : {"a", "b", "c", "d"}) Add(ds, name, 1);
  ds.First();
  // The bookmark is taken on "a" and must follow the record itself, not its place or its key:
  // after the edit it leads to "e", now fourth.
  const TBookmark mark = ds.GetBookmark();
  ds.Edit();
  ds.FieldByName("Name").SetAsString("e");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "e");
  EXPECT_EQ(ds.RecNo(), 4);
  EXPECT_EQ(Names(ds), (Names_{"b", "c", "d", "e"}));
  ds.GotoBookmark(mark);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "e");
  // Back to the front.
  ds.Edit();
  // A digit sorts before the letters, so the record goes from place 4 back to place 1.
  ds.FieldByName("Name").SetAsString("0");
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(Names(ds), (Names_{"0", "b", "c", "d"}));
  // Cancel leaves the record as it was.
  ds.Last();
  // The order is now 0, b, c, d, so the edit that is cancelled is made on "d".
  ds.Edit();
  ds.FieldByName("Name").SetAsString("zzz");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "d");
}

TEST_F(QuorDatasetTest, DeleteKeepsBookmarksOfMovedRecords) {
  TQuorDataset& ds = OpenDataset();
  for (auto name : {"a", "b", "c"}) Add(ds, name, 1);
  ds.Last();  // "c", the last physical record, moves into the deleted one's place
  const TBookmark c = ds.GetBookmark();
  ds.First();
  ds.Delete();
  // With "a" gone, the cursor keeps its place in the list, where "b" now stands.
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "b");
  EXPECT_EQ(Names(ds), (Names_{"b", "c"}));
  // The records were stored as a, b, c. Deleting the first moves "c" from the third slot to the
  // first, and the bookmark must still find it there.
  ASSERT_TRUE(ds.BookmarkValid(c.data()));
  ds.GotoBookmark(c);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "c");
  // The cursor is on "c", the last in the list, so this delete makes it fall back to "b", which
  // the next one removes.
  ds.Delete();
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_FALSE(ds.BookmarkValid(c.data()));
  EXPECT_THROW(ds.Delete(), Exception);
}

TEST_F(QuorDatasetTest, UniqueIndexRefusesADuplicateKeyButNotARepost) {
  TQuorDataset& ds = OpenDataset();
  Add(ds, "alice", 1);
  Add(ds, "bob", 2);
  ds.Append();
  ds.FieldByName("Name").SetAsString("alice");
  try {
    ds.Post();
    FAIL() << "no key violation";
  } catch (const EDatabaseError& e) {
    // The whole text is compared, line breaks included, so a change of wording in the engine must
    // be made here as well.
    EXPECT_EQ(e.Message(),
              "TQuorDataSet.InternalPost - key violation.\r\nTable name = \"People\".\r\n"
              "Unique index name = \"ByName\".");
  }
  EXPECT_EQ(ds.State(), dsInsert);  // the edit survives the failed post
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.First();
  ds.Edit();
  ds.FieldByName("Age").SetAsInteger(5);  // same key, same record: no violation
  // The key is already in the index, but it belongs to this very record, so the check for
  // duplicates must leave the record itself out.
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Age").AsInteger(), 5);
  // An edit that changes the key onto another record's is refused, from
  // either record, and leaves both as they were.
  for (const char* from : {"alice", "bob"}) {
    SCOPED_TRACE(from);
    // Going from "alice" to "bob" and from "bob" to "alice" makes the clash lie once after and
    // once before the record's own place in the index.
    ASSERT_TRUE(ds.Locate("Name", Variant(from), {}));
    ds.Edit();
    ds.FieldByName("Name").SetAsString(std::string(from) == "alice" ? "bob" : "alice");
    EXPECT_THROW(ds.Post(), EDatabaseError);
    // The refused post leaves the edit open, so it is dropped before the next round moves the
    // cursor.
    ds.Cancel();
  }
  EXPECT_EQ(Names(ds), (Names_{"alice", "bob"}));
}

TEST_F(QuorDatasetTest, FilterKeepsTheListInStepWithEdits) {
  TQuorDataset& ds = OpenDataset();
  Add(ds, "a", 10);
  Add(ds, "b", 50);
  Add(ds, "c", 60);
  ds.SetFilter("Age > 30");
  ds.SetFiltered(true);
  EXPECT_EQ(Names(ds), (Names_{"b", "c"}));
  // A new record that fails the filter does not appear.
  Add(ds, "d", 5);
  EXPECT_EQ(ds.RecordCount(), 2);
  // One that passes takes its place in index order.
  Add(ds, "bb", 70);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "bb");
  EXPECT_EQ(Names(ds), (Names_{"b", "bb", "c"}));
  // Editing the last entry so that it fails drops it; the cursor moves back.
  ds.Last();
  // The last entry is "c" with age 60. Age 1 fails the filter, which leaves b and bb, and the
  // cursor lands on "bb".
  ds.Edit();
  ds.FieldByName("Age").SetAsInteger(1);
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "bb");
  // Editing the sort key keeps index order and the cursor on the record.
  ds.First();
  ds.Edit();
  ds.FieldByName("Name").SetAsString("z");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "z");
  EXPECT_EQ(Names(ds), (Names_{"bb", "z"}));
  // Deleting under a filter renumbers the moved record correctly.
  ds.First();
  ds.Delete();
  EXPECT_EQ(Names(ds), (Names_{"z"}));
  ds.SetFiltered(false);
  // Without the filter, the records that failed it are back: "a" with 10, "c" with 1 and "d" with
  // 5. "z" is the former "b", and "bb" was deleted.
  EXPECT_EQ(Names(ds), (Names_{"a", "c", "d", "z"}));
  ds.SetFilter("Name like 'z%' or Age = 10");
  ds.SetFiltered(true);
  // "z" passes by its name and "a" by its age of 10; either half of the condition is enough.
  EXPECT_EQ(Names(ds), (Names_{"a", "z"}));
}

TEST_F(QuorDatasetTest, AnotherDatasetsChangesShowAtTheNextRead) {
  TQuorDataset& one = OpenDataset();
  TQuorDataset& two = OpenDataset();
  EXPECT_EQ(one.DataManager(), two.DataManager());
  Add(one, "a", 1);
  Add(one, "b", 2);
  // The count is right even before Refresh is called on the second dataset.
  EXPECT_EQ(two.RecordCount(), 2);
  two.Refresh();
  EXPECT_EQ(Names(two), (Names_{"a", "b"}));
  two.First();
  two.Delete();
  EXPECT_EQ(Names(one), (Names_{"b"}));
  one.Close();  // the table stays open for the second dataset
  EXPECT_EQ(two.RecordCount(), 1);
}

TEST_F(QuorDatasetTest, ACursorSteppingThroughTheIndexFollowsChangesBetweenItsSteps) {
  TQuorDataset& one = OpenDataset();
  TQuorDataset& two = OpenDataset();
  for (const char* name : {"b", "d", "f"}) Add(one, name, 1);
  one.First();
  one.Next();
  ASSERT_EQ(one.FieldByName("Name").AsString(), "d");
  // The same number of records, in another order: "b" moves to the end.
  two.Refresh();
  two.First();
  two.Edit();
  two.FieldByName("Name").SetAsString("g");
  two.Post();
  Names_ seen;
  // The index went from b, d, f to d, f, g, which moved "d" from place 2 to place 1. Stepping from
  // the old place 2 to 3 would land on "g" and miss "f", so the step must start from where the
  // record stands now.
  for (one.Next(); !one.Eof(); one.Next()) seen.push_back(one.FieldByName("Name").AsString());
  EXPECT_EQ(seen, (Names_{"f", "g"}));
  // More records: the steps back find the new ones.
  Add(two, "e", 2);
  Add(two, "c", 2);
  one.Last();
  Names_ back;
  for (; !one.Bof(); one.Prior()) back.push_back(one.FieldByName("Name").AsString());
  // "b" is missing because it was renamed to "g"; "e" and "c" are there although they were added
  // after the first walk.
  EXPECT_EQ(back, (Names_{"g", "f", "e", "d", "c"}));
}

// The same over a filtered list, which is a list of its own: each step
// goes on from the record the cursor stands on, in the list as the other
// dataset's change left it, both ways.
TEST_F(QuorDatasetTest, ACursorSteppingThroughAFilteredListFollowsChangesBetweenItsSteps) {
  TQuorDataset& one = OpenDataset();
  TQuorDataset& two = OpenDataset();
  // Puts the second dataset on the named record, so that a change can edit or delete it. FAIL
  // leaves only this lambda: the test is marked as failed but runs on.
  auto find = [&](const std::string& name) {
    for (two.First(); !two.Eof(); two.Next())
      if (two.FieldByName("Name").AsString() == name) return;
    FAIL() << name;
  };
  const struct {
    const char* what;
    std::function<void()> change;
    Names_ forward, backward;  // from "c" to either end
  } cases[] = {
      {"nothing", [] {}, {"e", "g"}, {"a"}},
      {"the record before leaves", [&] { find("a"); two.Delete(); }, {"e", "g"}, {}},
      {"the record after leaves", [&] { find("e"); two.Delete(); }, {"g"}, {"a"}},
      {"records join on both sides",
       [&] {
         // Both new records have age 1 and so pass the filter: "bb" sorts between "a" and "c",
         // "ee" between "e" and "g".
         Add(two, "bb", 1);
         Add(two, "ee", 1);
       },
       {"e", "ee", "g"},
       {"bb", "a"}},
      {"the record after leaves the filter",
       [&] {
         find("e");
         two.Edit();
         // The record stays in the table but no longer passes "Age = 1", so it must drop out of
         // the filtered list just as a deleted one does.
         two.FieldByName("Age").SetAsInteger(2);
         two.Post();
       },
       {"g"},
       {"a"}},
  };
  for (const auto& c : cases) {
    // A walk uses up the cursor and a change can be made only once, so each direction starts from
    // a table filled afresh.
    for (bool forward : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (forward ? " forward" : " backward"));
      one.SetFiltered(false);
      two.Refresh();
      // Empties the table through the second dataset, whatever records the last case left in it.
      while (!two.IsEmpty()) {
        two.First();
        two.Delete();
      }
      int age = 1;
      for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
        Add(two, name, age);
        // Switches between 1 and 2, so a, c, e and g get age 1 while b, d and f get 2. The filter
        // then leaves a, c, e, g, with the cursor on "c" in second place.
        age = 3 - age;
      }
      one.SetFilter("Age = 1");
      one.SetFiltered(true);
      one.First();
      one.Next();
      ASSERT_EQ(one.FieldByName("Name").AsString(), "c");
      c.change();
      Names_ seen;
      if (forward) {
        // Starts with Next, not First, because the step away from "c" is what is tested. When "a"
        // is deleted, "c" moves from place 2 to 1; going on from the old place would give "g" and
        // skip "e".
        for (one.Next(); !one.Eof(); one.Next())
          seen.push_back(one.FieldByName("Name").AsString());
        EXPECT_EQ(seen, c.forward);
      } else {
        for (one.Prior(); !one.Bof(); one.Prior())
          seen.push_back(one.FieldByName("Name").AsString());
        EXPECT_EQ(seen, c.backward);
      }
    }
  }
}

TEST_F(QuorDatasetTest, FieldValuesAreCutAndEmptyTextIsNull) {
  TQuorDataset& ds = OpenDataset();
  ds.Append();
  ds.FieldByName("Name").SetAsString("abcdefghijklmnop");
  ds.Post();
  // The 16 letters are cut to the field's size of 10 without an error.
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "abcdefghij");
  // A cut never splits a UTF-8 character.
  ds.Edit();
  // Nine letters and a character of two bytes make 11 bytes. Cutting at 10 would keep half of that
  // character, so it is dropped whole and nine letters remain.
  ds.FieldByName("Name").SetAsString("abcdefghi\xC3\xA9");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "abcdefghi");
  ds.Edit();
  ds.FieldByName("Name").SetAsString("");
  ds.Post();
  EXPECT_TRUE(ds.FieldByName("Name").IsNull());
  EXPECT_TRUE(ds.FieldByName("Age").IsNull());
  // Outside an edit, writing raises.
  EXPECT_THROW(ds.FieldByName("Age").SetAsInteger(1), Exception);
}

TEST_F(QuorDatasetTest, SqlAccessReadsAndWritesTheCurrentRecord) {
  TQuorDataset& ds = OpenDataset();
  Add(ds, "alice", 30);
  TQTblValue value;
  // Index -1 names none of the table's own fields; it gives an automatic number of four bytes.
  ds.GetFieldValue(value, -1, true);
  ASSERT_FALSE(value.IsNull());
  EXPECT_EQ(value.FieldType(), ftAutoInc);
  EXPECT_EQ(value.Size(), 4);
  // With false as the last argument the value refers to bytes it does not own, so it must be read
  // while they are still in place.
  ds.GetFieldValue(value, 0, false);
  EXPECT_TRUE(value.DataIsRef());
  EXPECT_STREQ(reinterpret_cast<const char*>(value.Data()), "alice");
  ds.GetFieldValue(value, 2, true);
  EXPECT_TRUE(value.IsNull());
  // The table's fields have the indexes 0 to 2, and a larger one raises instead of giving a null
  // value.
  EXPECT_THROW(ds.GetFieldValue(value, 7, true), QTblException);

  ds.Edit();
  ValueSetInteger(value, 31);
  ds.SetFieldValue(value, 1);
  ValueSetData(value, ftDate, std::vector<uint8_t>(8, 0));  // day 0: no date
  ds.SetFieldValue(value, 2);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Age").AsInteger(), 31);
  EXPECT_TRUE(ds.FieldByName("Joined").IsNull());

  // Values of other types are converted to the field's type, or refused;
  // their bytes are never stored as they are.
  ds.Edit();
  // Each value has a type other than its field's: a float for the integer, text for the date and a
  // small integer for the string, which becomes "12".
  ValueSetFloat(value, 41.0);
  ds.SetFieldValue(value, 1);
  ValueSetString(value, "2020-02-29");
  ds.SetFieldValue(value, 2);
  ValueSetSmallInt(value, 12);
  ds.SetFieldValue(value, 0);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Age").AsInteger(), 41);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "12");
  EXPECT_FALSE(ds.FieldByName("Joined").IsNull());
  ds.Edit();
  ValueSetString(value, "not a number");
  // The refusal comes when the value is set, not at Post, and the record keeps 41.
  EXPECT_THROW(ds.SetFieldValue(value, 1), QTblException);
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Age").AsInteger(), 41);
}

TEST_F(QuorDatasetTest, SelectedColumnsGetNumberedNamesAndMapToTableFields) {
  {
    TQuorDataset& ds = OpenDataset();
    Add(ds, "alice", 30);
    ds.Close();
  }
  TQuorDataset ds;
  ds.SetDatabaseName("MEMORY");
  ds.SetTableName("People");
  ds.SetInMemory(true);
  // Column names must differ without regard to case, so the second column, "age", becomes "age_1"
  // and keeps its own spelling.
  ds.SelectColumns({"Age", "age", "Name"}, {}, false);
  ASSERT_EQ(ds.FieldDefs().Count(), 3);
  EXPECT_EQ(ds.FieldDefs()[0].Name(), "Age");
  EXPECT_EQ(ds.FieldDefs()[1].Name(), "age_1");
  // One entry for each selected column, holding the index of its table field: Age is field 1,
  // asked for twice, and Name is field 0.
  EXPECT_EQ(ds.ColumnMap(), (std::vector<int32_t>{1, 1, 0}));
  ds.Open();
  ds.First();
  EXPECT_EQ(ds.FieldByName("age_1").AsInteger(), 30);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "alice");
  TQTblValue value;
  // Here 2 is the number of a column, which the map turns into table field 0, the name;
  // GetFieldValue takes table fields instead.
  ds.GetColumnValue(value, 2, true);
  EXPECT_STREQ(reinterpret_cast<const char*>(value.Data()), "alice");
  EXPECT_THROW(ds.SelectColumns({"Missing"}, {}, false), QTblException);
  ds.Close();
}

TEST_F(QuorDatasetTest, CalculatedFieldsLiveAfterTheRecordImage) {
  TQuorDataset ds;
  ds.SetDatabaseName("MEMORY");
  ds.SetTableName("People");
  ds.SetInMemory(true);
  ds.SetIndexName("ByName");
  // Fields are added by hand before Open, so the dataset has just these and not one for every
  // field of the table.
  ds.AddField(CreateField(ftString, "Name", 10));
  ds.AddField(CreateField(ftInteger, "Age"));
  auto calc = CreateField(ftInteger, "Double");
  calc->SetFieldKind(fkCalculated);
  // The dataset takes ownership of the field, so the test goes on with the reference that AddField
  // returns.
  TField& twice = ds.AddField(std::move(calc));
  ds.OnCalcFields = [](TDataSet& d) {
    d.FieldByName("Double").SetAsInteger(d.FieldByName("Age").AsInteger() * 2);
  };
  ds.Open();
  Add(ds, "b", 21);
  Add(ds, "a", 5);
  ds.First();
  EXPECT_EQ(twice.AsInteger(), 10);
  ds.Next();
  EXPECT_EQ(twice.AsInteger(), 42);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "b");  // the calculated area spares the record
  ds.Close();
}

TEST_F(QuorDatasetTest, OnFilterRecordSkipsRejectedRecords) {
  TQuorDataset& ds = OpenDataset();
  for (auto name : {"a", "b", "c", "d"}) Add(ds, name, 1);
  // The handler reads the record being judged through the dataset's own fields.
  ds.OnFilterRecord = [](TDataSet& d, bool& accept) {
    accept = d.FieldByName("Name").AsString() != "b" && d.FieldByName("Name").AsString() != "d";
  };
  ds.SetFiltered(true);
  EXPECT_EQ(Names(ds), (Names_{"a", "c"}));
  // The last record in index order is "d", which the handler rejects, so Last has to step back to
  // "c".
  ds.Last();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "c");
}

TEST_F(QuorDatasetTest, SuspendedListIsRebuiltOnceWhenResumed) {
  TQuorDataset& one = OpenDataset();
  TQuorDataset& two = OpenDataset();
  Add(two, "a", 1);
  EXPECT_EQ(one.RecordCount(), 1);
  // Until the matching EndVisibleUpdate, this dataset keeps showing its old list while the table
  // changes beneath it.
  one.BeginVisibleUpdate();
  Add(two, "b", 1);
  EXPECT_EQ(one.RecordCount(), 1);  // the old list while suspended
  one.EndVisibleUpdate(false);
  EXPECT_EQ(one.RecordCount(), 2);
  one.SetFilter("Name = 'b'");
  one.SetFiltered(true);
  Add(two, "bb", 1);  // a prefix match: passes in the other dataset's list
  Add(two, "c", 1);
  EXPECT_EQ(Names(one), (Names_{"b", "bb"}));
}

TEST_F(QuorDatasetTest, MissingTableOrIndexLeavesTheDatasetClosed) {
  TQuorDataset ds;
  ds.SetDatabaseName("MEMORY");
  ds.SetTableName("Nothing");
  ds.SetInMemory(true);
  EXPECT_THROW(ds.Open(), Exception);
  EXPECT_FALSE(ds.Active());
  ds.SetTableName("People");
  // The same dataset is used again, so the failed open before this must have left it fit for
  // another try. This time the table exists and only the index name is wrong.
  ds.SetIndexName("Missing");
  try {
    ds.Open();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TQuorDataSet.InternalOpen - Invalid index name 'Missing'");
  }
  EXPECT_FALSE(ds.Active());
  // Checked apart from Active, because the table was found this time and must not be left open.
  EXPECT_FALSE(ds.TableOpen());
}

TEST(QuorDatasetRoutinesTest, FieldListsAndDefinitionNames) {
  // Both ";" and "," separate names, blanks around a name are removed and empty pieces are
  // skipped, so the third text gives three names. A text of nothing but separators comes back
  // whole, as one name.
  const std::pair<const char*, std::vector<std::string>> splits[] = {
      {"", {}},
      {"Name", {"Name"}},
      {" Name ; Age,,Category ", {"Name", "Age", "Category"}},
      {";,", {";,"}},
  };
  for (const auto& [text, names] : splits) {
    std::vector<std::string> list;
    EXPECT_EQ(SplitFieldNames(text, list), static_cast<int32_t>(names.size())) << text;
    EXPECT_EQ(list, names) << text;
  }
  TFieldDefs defs;
  defs.Add("Account_Name", ftString, 20);
  EXPECT_TRUE(FieldDefExists(defs, "account_name"));
  EXPECT_TRUE(FieldDefExists(defs, "ACCOUNT_NAME"));
  // Case does not matter, but the whole name must match; its beginning is not enough.
  EXPECT_FALSE(FieldDefExists(defs, "Account"));
}

TEST(QuorDatasetFolderTest, RecordsSurviveReopeningAFolderDatabase) {
  InitCollation("en_US");
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path folder =
      fs::temp_directory_path() / ("vl_dataset_" + std::to_string(::getpid()));
  // Removes what an earlier run with the same process id may have left behind.
  fs::remove_all(folder);
  fs::create_directories(folder);
  {
    TQuorDatabase db;
    db.SetDatabaseName(folder.string());
    db.Open();
    TFieldDefs fields;
    fields.Add("Name", ftString, 10);
    TIndexDefs indexes;
    indexes.Add("ByName", "Name", TIndexOptions{ixUnique});
    TQuorDataManager("T", *db.Manager()).CreateTable(fields, indexes, 10, false);
    {
      TQuorDataset missing;
      missing.SetDatabaseName(folder.string());
      missing.SetTableName("Nothing");
      try {
        missing.Open();
        FAIL();
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TQuorDataset.OpenTable - table \"Nothing\" does not exist.");
      }
      EXPECT_FALSE(missing.Active());
    }
    // The first round writes a record and closes its dataset; the second reads it through a new
    // one. The database itself stays open throughout, so what is tested is the reopening of the
    // table.
    for (int round = 0; round < 2; ++round) {
      TQuorDataset ds;
      ds.SetDatabaseName(folder.string());
      ds.SetTableName("T");
      ds.Open();
      if (round == 0) {
        ds.Append();
        ds.FieldByName("Name").SetAsString("kept");
        ds.Post();
      } else {
        ASSERT_EQ(ds.RecordCount(), 1);
        ds.First();
        EXPECT_EQ(ds.FieldByName("Name").AsString(), "kept");
      }
      ds.Close();
    }
    db.Close();
  }
  // The database is closed and destroyed and the engine shut down before the folder is removed, so
  // no table is still in use when its files go.
  ShutDownTableEngine();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vl
