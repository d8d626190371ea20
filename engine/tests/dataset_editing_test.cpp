// Editing and searching: fresh record ids for concurrent and direct
// inserts, Locate and Lookup (an open edit is posted first, only listed
// records count, key values keep every digit), several conditions, the
// OnFilterRecord check on every path.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/tests/dataset_fixture.h"
#include "platform/database_error.h"
#include "platform/date_time.h"
#include "platform/exception.h"

namespace vl {
namespace {

// Checks inserting and searching on a table "E" that SetUp builds afresh in the memory database
// for each test. A test opens one or two datasets on it, fills them mostly through Add, and
// compares ids, texts, state and cursor with values written out by hand. SetUp indexes Name and
// Kind but not Price or Stamp, so Locate is tried on fields with and without an index. The fixture
// owns the datasets through pointers, so a reference from one OpenDataset call stays good when a
// later call opens another.
class DatasetEditingTest : public DatasetFixture {
 protected:
  void SetUp() override {
    DatasetFixture::SetUp();
    TFieldDefs fields;
    fields.Add("Name", ftString, 12);
    fields.Add("Kind", ftInteger);
    fields.Add("Price", ftFloat);
    fields.Add("Stamp", ftDateTime);
    TIndexDefs indexes;
    indexes.Add("ByName", "Name", {});
    indexes.Add("ByNameCI", "Name", {}).SetCaseInsFields("Name");
    indexes.Add("ByKind", "Kind", {});
    MakeTable("E", fields, indexes);
  }
  // Leaves Stamp unset, and gives Price 0 unless told otherwise; LocateFindsOnlyListedRecords
  // relies on that shared 0.
  static void Add(TQuorDataset& ds, const std::string& name, int kind, double price = 0) {
    ds.Append();
    ds.FieldByName("Name").SetAsString(name);
    ds.FieldByName("Kind").SetAsInteger(kind);
    ds.FieldByName("Price").SetAsFloat(price);
    ds.Post();
  }
};

TEST_F(DatasetEditingTest, TwoDatasetsInsertingAtOnceGetDistinctIds) {
  TQuorDataset& a = OpenDataset("E");
  TQuorDataset& b = OpenDataset("E");
  a.Append();
  b.Append();  // both new records carry the same next id
  a.FieldByName("Name").SetAsString("a");
  b.FieldByName("Name").SetAsString("b");
  a.Post();
  b.Post();  // the id now exists: b's record takes a fresh one
  const std::vector<uint32_t> ids = Ids(a);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  b.First();
  EXPECT_EQ(b.FieldByName("Name").AsString(), "a");
  b.Last();
  EXPECT_EQ(b.FieldByName("Name").AsString(), "b");
  // Before posting, both records carried the same id. A bookmark taken on the last row must lead
  // back to "b", which shows that b's own list holds the fresh id and not the one "a" kept.
  const TBookmark mark = b.GetBookmark();
  b.First();
  b.GotoBookmark(mark);
  EXPECT_EQ(b.FieldByName("Name").AsString(), "b");
}

TEST_F(DatasetEditingTest, DirectInsertsGetFreshIds) {
  TQuorDataset& ds = OpenDataset("E");
  for (const char* name : {"x", "y", "z"}) {
    ds.InsertDirect();
    TQTblValue value;
    ValueSetString(value, name);
    // Field 0 is Name, the first field SetUp adds; the direct path sets it by position instead of
    // through FieldByName.
    ds.SetFieldValue(value, 0);
    ds.PostDirect();
    EXPECT_EQ(ds.State(), dsBrowse);
  }
  const std::vector<uint32_t> ids = Ids(ds);
  // A set drops repeats, so its size is 3 only if all three ids differ.
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), 3u);
  EXPECT_EQ(Texts(ds, "Name"), (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(DatasetEditingTest, LocatePostsAnOpenEditBeforeItMoves) {
  TQuorDataset& ds = OpenDataset("E", "ByName");
  Add(ds, "alpha", 1);
  Add(ds, "beta", 2);
  // ByName lists alpha before beta, so the edit is opened on alpha and Locate has to leave it to
  // reach beta.
  ds.First();
  ds.Edit();
  ds.FieldByName("Kind").SetAsInteger(10);
  ASSERT_TRUE(ds.Locate("Name", Variant("beta"), {}));
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("Kind").AsInteger(), 2);  // the located record is untouched
  ds.First();
  EXPECT_EQ(ds.FieldByName("Kind").AsInteger(), 10);  // the edit went to its own record
  ds.Edit();
  ds.FieldByName("Kind").SetAsInteger(11);
  // Lookup posts the open edit as Locate does, but the cursor must stay: the checks below still
  // read alpha, now with Kind 11.
  EXPECT_EQ(ds.Lookup("Name", Variant("beta"), "Kind").AsInteger(), 2);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "alpha");
  EXPECT_EQ(ds.FieldByName("Kind").AsInteger(), 11);
}

TEST_F(DatasetEditingTest, LocateFindsOnlyListedRecords) {
  TQuorDataset& ds = OpenDataset("E", "ByName");
  for (int i = 0; i < 30; ++i) Add(ds, "n" + std::to_string(i), i % 3);
  ds.SetFilter("Kind = 1");
  ds.SetFiltered(true);
  EXPECT_FALSE(ds.Locate("Name", Variant("n3"), {}));   // hidden by the filter
  EXPECT_TRUE(ds.Locate("Name", Variant("n4"), {}));
  // Records of Kind 0 exist, n0 among them, but the filter hides every one, so a match on the key
  // alone must not count.
  EXPECT_FALSE(ds.Locate("Kind", Variant(int32_t{0}), {}));
  ASSERT_TRUE(ds.Locate("Kind", Variant(int32_t{1}), {}));
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "n1");  // of ten matches, the first shown
  // OnFilterRecord has its say on the unindexed path as on the indexed.
  ds.OnFilterRecord = [](TDataSet& d, bool& accept) { accept = d.FieldByName("Name").AsString() != "n1"; };
  ds.SetFiltered(true);
  // Price has no index and is 0 in every record, so the key rules nothing out: only the filter and
  // the handler decide which record comes first.
  ASSERT_TRUE(ds.Locate("Price", Variant(0.0), {}));
  // The listed names sort as text: n1, n10, n13 and so on up to n28, then n4 and n7. With n1
  // rejected by the handler, n10 is the first left.
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "n10");
  ASSERT_TRUE(ds.Locate("Kind", Variant(int32_t{1}), {}));
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "n10");
}

TEST_F(DatasetEditingTest, LocateKeepsEveryDigitOfItsKeyValues) {
  TQuorDataset& ds = OpenDataset("E");
  const double price = 0.1 + 0.2;  // 0.30000000000000004
  const TDateTime stamp = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 7, 123);
  ds.Append();
  ds.FieldByName("Name").SetAsString("exact");
  ds.FieldByName("Price").SetAsFloat(price);
  ds.FieldByName("Stamp").SetAsDateTime(stamp);
  ds.Post();
  // This record holds plain 0.3, the value 0.30000000000000004 would become if the key were
  // rounded to fewer digits. Locate would then miss "exact" or stop here.
  Add(ds, "other", 1, 0.3);
  ds.First();
  ds.Last();
  ASSERT_TRUE(ds.Locate("Price", Variant(price), {}));
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "exact");
  ds.Last();
  ASSERT_TRUE(ds.Locate("Stamp", Variant::Date(stamp), {}));
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "exact");
  // A TDateTime counts days and a day has 86400000 milliseconds, so this key is two milliseconds
  // late and must match nothing.
  EXPECT_FALSE(ds.Locate("Stamp", Variant::Date(stamp + 1.0 / 86400000.0 * 2), {}));
  // Values the field cannot hold find nothing instead of wrapping.
  EXPECT_FALSE(ds.Locate("Kind", Variant(int64_t{4294967297}), {}));
  // Cut to a whole number, 1.5 would be 1, and 4294967297 (2^32 + 1) cut to 32 bits would be 1
  // too. That is the Kind of "other", so either slip would show up as a false match.
  EXPECT_FALSE(ds.Locate("Kind", Variant(1.5), {}));
  EXPECT_FALSE(ds.Locate("Name", Variant::Null(), {}));
}

TEST_F(DatasetEditingTest, LocateWithSeveralConditions) {
  TQuorDataset& ds = OpenDataset("E", "ByKind");
  // Record 17 is the only needle and has Kind 1, a value it shares with 19 others.
  for (int i = 0; i < 40; ++i) Add(ds, i == 17 ? "needle" : "hay", i % 2, 1.0);
  // The second condition is the selective one and drives the search.
  ASSERT_TRUE(ds.Locate("Kind;Name", Variant::Array({Variant(int32_t{1}), Variant("needle")}), {}));
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "needle");
  // Conditions that each match every record: the first record shown.
  ds.Last();
  // The cursor was sent to the last row first, so RecNo 1 cannot come from a search that never
  // moved.
  ASSERT_TRUE(ds.Locate("Price;Price", Variant::Array({Variant(1.0), Variant(1.0)}), {}));
  EXPECT_EQ(ds.RecNo(), 1);
  // Each condition matches some record, but the needle has Kind 1, so no single record meets both.
  EXPECT_FALSE(ds.Locate("Kind;Name", Variant::Array({Variant(int32_t{0}), Variant("needle")}), {}));
}

TEST_F(DatasetEditingTest, LocateOptionsAndLookup) {
  TQuorDataset& ds = OpenDataset("E", "ByName");
  for (const char* name : {"Smith", "smithers", "Jones"}) Add(ds, name, 1);
  ds.Last();
  EXPECT_FALSE(ds.Locate("Name", Variant("smith"), {}));
  ASSERT_TRUE(ds.Locate("Name", Variant("smith"), {loCaseInsensitive}));
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "Smith");
  // Without loCaseInsensitive a partial key still minds case: "smi" begins "smithers" but not
  // "Smith".
  ASSERT_TRUE(ds.Locate("Name", Variant("smi"), {loPartialKey}));
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "smithers");
  ds.First();
  const int recno = ds.RecNo();
  // With several result fields Lookup returns an array in the order of the field list, here Name
  // and then Kind.
  const Variant both = ds.Lookup("Name", Variant("Jones"), "Name;Kind");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both.ArrayElement(0).AsString(), "Jones");
  EXPECT_EQ(ds.RecNo(), recno);
  EXPECT_TRUE(ds.Lookup("Name", Variant("jones"), "Kind").IsNull());  // case-sensitive
  EXPECT_THROW(ds.Locate("Missing", Variant("x"), {}), Exception);
}

TEST_F(DatasetEditingTest, InsertingAnExistingKeyOfAUniqueIndexIsAViolation) {
  TFieldDefs fields;
  fields.Add("Code", ftString, 8);
  TIndexDefs indexes;
  indexes.Add("ByCode", "Code", TIndexOptions{ixUnique});
  MakeTable("U", fields, indexes);
  TQuorDataset& ds = OpenDataset("U");
  ds.Append();
  ds.FieldByName("Code").SetAsString("k");
  ds.Post();
  ds.Append();
  ds.FieldByName("Code").SetAsString("k");
  EXPECT_THROW(ds.Post(), EDatabaseError);
  // The failed Post is followed by Cancel to drop the pending insert. The failed PostDirect below
  // gets no Cancel: the dataset must be back in dsBrowse by itself.
  ds.Cancel();
  ds.InsertDirect();
  TQTblValue value;
  ValueSetString(value, "k");
  ds.SetFieldValue(value, 0);
  EXPECT_THROW(ds.PostDirect(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 1);
}

}  // namespace
}  // namespace vl
