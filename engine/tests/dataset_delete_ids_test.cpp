// Deleting a set of records by their ids in one run (DeleteRecordIds): it
// leaves the table, the memo values, the visible list and the cursor exactly
// as Delete record by record in the same order does, on any index and with
// a filter on; its events come once; Cancel stops it where it stands; and
// the table's flush is held for the whole run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/tests/dataset_fixture.h"

namespace vl {
namespace {

constexpr int kRecords = 30;

class DatasetDeleteIdsTest : public DatasetFixture {
 protected:
  void SetUp() override {
    DatasetFixture::SetUp();
    TFieldDefs fields;
    fields.Add("Name", ftString, 10);
    fields.Add("Kind", ftInteger);
    fields.Add("Notes", ftMemo);
    TIndexDefs indexes;
    indexes.Add("ByName", "Name", {});
    indexes.Add("ByKind", "Kind", {});
    // Two tables filled alike (so their records get the same ids): one for
    // the batch, one for the deletes one by one.
    for (const char* table : {"Batch", "Single"}) {
      MakeTable(table, fields, indexes);
      TQuorDataset& ds = OpenDataset(table);
      for (int i = 0; i < kRecords; ++i) {
        ds.Append();
        // Names in another order than the records: sorted lists move.
        ds.FieldByName("Name").SetAsString("n" + std::to_string((i * 7) % kRecords + 10));
        ds.FieldByName("Kind").SetAsInteger(i % 3);
        if (i % 2 == 0) ds.FieldByName("Notes").SetAsString("note " + std::to_string(i));
        ds.Post();
      }
    }
  }

  TQuorDataset& Open(const char* table, const std::string& index, const std::string& filter) {
    TQuorDataset& ds = OpenDataset(table, index);
    if (!filter.empty()) {
      ds.SetFilter(filter);
      ds.SetFiltered(true);
    }
    return ds;
  }

  // Name -> Notes of every record of a table, through a fresh dataset.
  std::map<std::string, std::string> Stored(const char* table) {
    TQuorDataset& check = OpenDataset(table);
    std::map<std::string, std::string> values;
    for (check.First(); !check.Eof(); check.Next())
      values[check.FieldByName("Name").AsString()] = check.FieldByName("Notes").AsString();
    check.Close();
    return values;
  }
};

struct DeleteCase {
  const char* name;
  std::string index;
  std::string filter;
  int current;                 // visible position of the cursor before
  std::vector<int> positions;  // visible positions whose ids are deleted, in this order
  bool with_hidden_ids;        // also ids of records the dataset does not show
};

TEST_F(DatasetDeleteIdsTest, LeavesWhatDeletingOneByOneLeaves) {
  const std::vector<int> every = [] {
    std::vector<int> all;
    for (int p = 0; p < kRecords; ++p) all.push_back(p);
    return all;
  }();
  const DeleteCase cases[] = {
      {"some, the current record kept", "", "", 0, {3, 4, 5, 10}, false},
      {"the current record among them", "", "", 7, {2, 7, 8}, false},
      {"the last rows", "", "", 29, {27, 28, 29}, false},
      {"every record", "", "", 12, every, false},
      {"sorted by name", "ByName", "", 5, {1, 5, 9, 14, 29}, false},
      {"sorted by kind, from the bottom up", "ByKind", "", 20, {25, 20, 11, 3}, false},
      {"a filter on, hidden ids passed over", "ByName", "Kind <> 1", 2, {0, 2, 4, 19}, true},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    TQuorDataset& batch = Open("Batch", c.index, c.filter);
    TQuorDataset& single = Open("Single", c.index, c.filter);
    std::vector<uint32_t> ids;
    for (int p : c.positions) {
      if (p >= batch.VisibleCount()) continue;
      batch.SetRecNo(p + 1);
      ids.push_back(CurrentId(batch));
    }
    if (c.with_hidden_ids) {
      // Records of kind 1 are filtered out; the id past the last is none.
      TQuorDataset& all = OpenDataset("Batch");
      for (all.First(); !all.Eof(); all.Next())
        if (all.FieldByName("Kind").AsInteger() == 1) ids.push_back(CurrentId(all));
      ids.push_back(kRecords + 100);
      all.Close();
    }
    // What must stay: every other record with its own memo.
    std::map<std::string, std::string> kept = Stored("Batch");
    for (uint32_t id : ids) {
      const int32_t pos = batch.FindRecordById(id);
      if (pos < 0) continue;
      batch.SetRecNo(pos + 1);
      kept.erase(batch.FieldByName("Name").AsString());
    }
    batch.SetRecNo(std::min(c.current, batch.VisibleCount() - 1) + 1);
    single.SetRecNo(std::min(c.current, single.VisibleCount() - 1) + 1);

    std::vector<std::string> events;
    batch.BeforeDelete = [&](TDataSet&) { events.push_back("BeforeDelete"); };
    batch.AfterDelete = [&](TDataSet&) { events.push_back("AfterDelete"); };
    batch.AfterScroll = [&](TDataSet&) { events.push_back("AfterScroll"); };
    int32_t expected_deleted = 0;
    for (uint32_t id : ids) {
      const int32_t pos = single.FindRecordById(id);
      if (pos < 0) continue;
      single.SetRecNo(pos + 1);
      single.Delete();
      ++expected_deleted;
    }
    EXPECT_EQ(batch.DeleteRecordIds(ids), expected_deleted);
    EXPECT_EQ(events, (std::vector<std::string>{"BeforeDelete", "AfterDelete", "AfterScroll"}));
    EXPECT_EQ(batch.IsEmpty(), single.IsEmpty());
    if (!single.IsEmpty()) {
      EXPECT_EQ(CurrentId(batch), CurrentId(single));
      EXPECT_EQ(batch.RecNo(), single.RecNo());
      EXPECT_EQ(batch.FieldByName("Notes").AsString(), single.FieldByName("Notes").AsString());
    }
    batch.BeforeDelete = batch.AfterDelete = batch.AfterScroll = nullptr;
    EXPECT_EQ(Ids(batch), Ids(single));
    EXPECT_EQ(Stored("Batch"), kept);
    EXPECT_EQ(Stored("Single"), kept);
    EXPECT_EQ(batch.DataManager()->RecordCount(), kRecords - expected_deleted);
  }
}

TEST_F(DatasetDeleteIdsTest, CancelStopsWhereItStandsAndTheFlushIsHeldThroughout) {
  TQuorDataset& ds = Open("Batch", "ByName", "");
  const std::vector<uint32_t> all = Ids(ds);
  std::vector<int32_t> calls;
  bool held = true;
  const int32_t deleted = ds.DeleteRecordIds(all, [&](int32_t done, int32_t total, bool& cancel) {
    EXPECT_EQ(total, kRecords);
    calls.push_back(done);
    held = held && !ds.DataManager()->FlushPermitted();
    cancel = done == 5;
  });
  EXPECT_EQ(deleted, 5);
  EXPECT_EQ(calls, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(held);
  EXPECT_TRUE(ds.DataManager()->FlushPermitted());
  EXPECT_EQ(Ids(ds), std::vector<uint32_t>(all.begin() + 5, all.end()));
}

TEST_F(DatasetDeleteIdsTest, NoIdsOrAnEmptyDatasetRaiseNoEvents) {
  TQuorDataset& ds = Open("Batch", "", "");
  int events = 0;
  ds.BeforeDelete = [&](TDataSet&) { ++events; };
  EXPECT_EQ(ds.DeleteRecordIds({}), 0);
  EXPECT_EQ(events, 0);
  // Ids that name no record: the run happens and deletes nothing.
  EXPECT_EQ(ds.DeleteRecordIds({kRecords + 1, kRecords + 2}), 0);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(ds.DataManager()->RecordCount(), kRecords);
  EXPECT_EQ(ds.DeleteRecordIds(Ids(ds)), kRecords);
  EXPECT_EQ(events, 2);
  EXPECT_EQ(ds.DeleteRecordIds({1, 2}), 0);
  EXPECT_EQ(events, 2);
}

}  // namespace
}  // namespace vl
