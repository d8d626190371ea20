// BLOB streams: the edit cache belongs to the edited record, streams keep
// their data alive, posts write only what the edit wrote, and BLOB rows stay
// in step with records through failed posts and deletes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/tests/dataset_fixture.h"
#include "engine/where_condition.h"
#include "platform/data_link.h"
#include "platform/data_source.h"
#include "platform/database_error.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "base/tbl_exception.h"

namespace vl {
namespace {

class DatasetBlobStreamTest : public DatasetFixture {
 protected:
  void SetUp() override {
    DatasetFixture::SetUp();
    TFieldDefs fields;
    fields.Add("Name", ftString, 10);
    fields.Add("Url", ftMemo);
    fields.Add("Notes", ftMemo);
    TIndexDefs indexes;
    indexes.Add("ByName", "Name", TIndexOptions{ixUnique});
    MakeTable("B", fields, indexes);
  }
  static void Add(TQuorDataset& ds, const std::string& name, const std::string& url,
                  const std::string& notes = "") {
    ds.Append();
    ds.FieldByName("Name").SetAsString(name);
    ds.FieldByName("Url").SetAsString(url);
    if (!notes.empty()) ds.FieldByName("Notes").SetAsString(notes);
    ds.Post();
  }
  // Name -> Url of every record, read through a fresh dataset.
  std::map<std::string, std::string> Stored() {
    TQuorDataset& check = OpenDataset("B");
    std::map<std::string, std::string> values;
    for (check.First(); !check.Eof(); check.Next())
      values[check.FieldByName("Name").AsString()] = check.FieldByName("Url").AsString();
    check.Close();
    return values;
  }
  static std::string ReadAll(TStream& stream) {
    stream.SetPosition(0);
    return stream.ReadRest();
  }
};

TEST_F(DatasetBlobStreamTest, AnotherRowsMemoReadDuringAnEditStaysOutOfThePost) {
  TQuorDataset& ds = OpenDataset("B", "ByName");
  Add(ds, "a", "http://a");
  Add(ds, "b", "http://b");
  Add(ds, "c", "http://c");
  // A grid of three rows over the dataset.
  TDataSource source;
  source.SetDataSet(&ds);
  TDataLink grid;
  grid.SetDataSource(&source);
  grid.SetBufferCount(3);
  ds.First();
  ds.Edit();
  ds.FieldByName("Notes").SetAsString("edited");
  // The grid draws its other rows, reading their URL memos.
  grid.SetActiveRecord(1);
  EXPECT_EQ(ds.FieldByName("Url").AsString(), "http://b");
  grid.SetActiveRecord(2);
  EXPECT_EQ(ds.FieldByName("Url").AsString(), "http://c");
  grid.SetActiveRecord(0);
  EXPECT_EQ(ds.FieldByName("Notes").AsString(), "edited");  // the unposted value
  ds.Post();
  EXPECT_EQ(Stored(), (std::map<std::string, std::string>{
                          {"a", "http://a"}, {"b", "http://b"}, {"c", "http://c"}}));
  ds.First();
  EXPECT_EQ(ds.FieldByName("Notes").AsString(), "edited");
  grid.SetDataSource(nullptr);
}

TEST_F(DatasetBlobStreamTest, OpenStreamsKeepTheirDataWhenTheCacheMoves) {
  TQuorDataset& ds = OpenDataset("B", "ByName");
  Add(ds, "a", "one");
  Add(ds, "b", "two");
  ds.First();
  std::unique_ptr<TStream> browse = ds.CreateBlobStream(ds.FieldByName("Url"), bmRead);
  ds.Next();  // the cursor moves under the open stream
  EXPECT_EQ(ReadAll(*browse), "one");
  EXPECT_EQ(ds.FieldByName("Url").AsString(), "two");
  ds.Edit();
  std::unique_ptr<TStream> first = ds.CreateBlobStream(ds.FieldByName("Url"), bmRead);
  {
    // A second stream on the field empties it for writing.
    std::unique_ptr<TStream> second = ds.CreateBlobStream(ds.FieldByName("Url"), bmWrite);
    second->WriteBuffer("three", 5);
  }
  EXPECT_EQ(ReadAll(*first), "three");  // the edit's one value
  ds.Cancel();  // the cache goes; the open streams keep their bytes
  EXPECT_EQ(ReadAll(*first), "three");
  EXPECT_EQ(ReadAll(*browse), "one");
  EXPECT_EQ(ds.FieldByName("Url").AsString(), "two");  // cancelled
}

TEST_F(DatasetBlobStreamTest, RecNoDuringAnEditKeepsUnpostedValues) {
  TQuorDataset& ds = OpenDataset("B");
  Add(ds, "a", "old");
  ds.Edit();
  ds.FieldByName("Url").SetAsString("new");
  EXPECT_EQ(ds.RecNo(), 1);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Url").AsString(), "new");
  ds.Append();
  ds.FieldByName("Name").SetAsString("b");
  ds.FieldByName("Url").SetAsString("fresh");
  EXPECT_EQ(ds.RecNo(), 2);  // a record not stored yet: the record count + 1
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Url").AsString(), "fresh");
}

TEST_F(DatasetBlobStreamTest, EmptyAndOneByteValuesAndReadOnlyStreams) {
  TQuorDataset& ds = OpenDataset("B");
  Add(ds, "a", "x");
  EXPECT_FALSE(ds.FieldByName("Url").IsNull());
  ds.Edit();
  ds.FieldByName("Url").SetAsString("");
  ds.Post();
  EXPECT_TRUE(ds.FieldByName("Url").IsNull());
  std::unique_ptr<TStream> read = ds.CreateBlobStream(ds.FieldByName("Url"), bmRead);
  EXPECT_THROW(read->WriteBuffer("y", 1), Exception);
  read.reset();
  ds.Close();
  ds.SetReadOnly(true);
  ds.Open();
  EXPECT_NO_THROW(ds.CreateBlobStream(ds.FieldByName("Url"), bmRead));
  EXPECT_THROW(ds.CreateBlobStream(ds.FieldByName("Url"), bmWrite), Exception);
}

// True until broken, then an integer: a post under it fails after the
// record was stored (the upkeep's test), or before anything is written
// (the list's rebuild).
class BreakingCondition : public TQuorWhereCondition {
 public:
  void Evaluate(TQuorDataset&, TQTblValue& result) override {
    broken ? ValueSetInteger(result, 1) : ValueSetBoolean(result, true);
  }
  bool broken = false;
};

TEST_F(DatasetBlobStreamTest, FailedInsertsThenDeletesKeepBlobRowsInStep) {
  TQuorDataset& ds = OpenDataset("B", "ByName");
  for (const char* name : {"a", "b", "c", "d"}) Add(ds, name, std::string("url-") + name);
  // A key violation: the insert fails before anything is written.
  ds.Append();
  ds.FieldByName("Name").SetAsString("b");
  ds.FieldByName("Url").SetAsString("url-dup");
  EXPECT_THROW(ds.Post(), EDatabaseError);
  ds.Cancel();
  // A condition that raises after the record step: record and BLOB row
  // were both written.
  BreakingCondition condition;
  ds.SetWhereExpression(&condition);
  ds.Refresh();
  condition.broken = true;
  ds.Append();
  ds.FieldByName("Name").SetAsString("e");
  ds.FieldByName("Url").SetAsString("url-e");
  EXPECT_THROW(ds.Post(), QTblException);
  condition.broken = false;
  ds.Cancel();
  // One that raises while the list is rebuilt, before the record step:
  // nothing was written.
  ds.Append();
  ds.FieldByName("Name").SetAsString("f");
  ds.FieldByName("Url").SetAsString("url-f");
  condition.broken = true;
  ds.SetWhereExpression(&condition);
  EXPECT_THROW(ds.Post(), QTblException);
  condition.broken = false;
  ds.Cancel();
  ds.SetWhereExpression(nullptr);
  ds.Refresh();
  // Deletes move the last records into the gaps; their values move along.
  for (const char* name : {"a", "c"}) {
    ASSERT_TRUE(ds.Locate("Name", Variant(name), {}));
    ds.Delete();
  }
  EXPECT_EQ(Stored(), (std::map<std::string, std::string>{
                          {"b", "url-b"}, {"d", "url-d"}, {"e", "url-e"}}));
}

TEST_F(DatasetBlobStreamTest, SqlAccessWritesAndReadsBlobValues) {
  TQuorDataset& ds = OpenDataset("B");
  ds.InsertDirect();
  TQTblValue value;
  ValueSetString(value, "n");
  ds.SetFieldValue(value, 0);
  ValueSetData(value, ftMemo, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("memo"), 4));
  ds.SetFieldValue(value, 1);
  ds.PostDirect();
  ds.First();
  ds.GetFieldValue(value, 1, true);
  ASSERT_FALSE(value.IsNull());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.Data()), 4), "memo");
  ds.GetFieldValue(value, 2, true);
  EXPECT_TRUE(value.IsNull());
}

}  // namespace
}  // namespace vl
