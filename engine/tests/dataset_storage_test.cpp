// The dataset over what the table stores: BLOB values read through the
// dataset while records are appended, deleted and updated, and wide-string
// fields whose declared size must survive every round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/collation.h"
#include "base/tbl_value.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_dataset.h"
#include "engine/tests/dataset_fixture.h"
#include "platform/stream.h"

namespace vl {
namespace {

// The shared memory-database fixture, with a table of one optional index.
class DatasetStorageTest : public DatasetFixture {
 protected:
  void CreateTable(const std::string& name, const TFieldDefs& fields,
                   const std::string& index_field = {}) {
    TIndexDefs indexes;
    if (!index_field.empty()) indexes.Add("By" + index_field, index_field, TIndexOptions{});
    MakeTable(name, fields, indexes);
  }
};

// The memo of the current record, through the SQL engine's access.
std::string Memo(TQuorDataset& ds) {
  TQTblValue value;
  ds.GetFieldValue(value, 1, true);
  if (value.IsNull()) return {};
  return std::string(reinterpret_cast<const char*>(value.Data()),
                     static_cast<size_t>(value.Size()));
}

void SetMemo(TQuorDataset& ds, const std::string& text) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), text.size());
  ds.DataManager()->WriteBLOBValue(&stream, 1, ds.VisibleRecordAt(ds.CurrentPos()));
}

void AppendNote(TQuorDataset& ds, int key, const std::string& memo) {
  ds.Append();
  ds.FieldByName("Key").SetAsInteger(key);
  const uint8_t has_value = 1;  // what a BLOB stream's write leaves
  ds.SetFieldData(ds.FieldByName("Memo"), &has_value);
  ds.Post();
  SetMemo(ds, memo);
}

// Every record's memo, in key order, as "key:memo".
std::vector<std::string> Notes(TQuorDataset& ds) {
  std::vector<std::string> notes;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    notes.push_back(ds.FieldByName("Key").AsString() + ":" + Memo(ds));
  }
  return notes;
}

TEST_F(DatasetStorageTest, MemosReadBetweenAppendsDeletesAndUpdatesBelongToTheirRecords) {
  TFieldDefs fields;
  fields.Add("Key", ftInteger);
  fields.Add("Memo", ftMemo);
  CreateTable("Notes", fields, "Key");
  TQuorDataset& ds = OpenDataset("Notes", "ByKey");
  for (int key = 1; key <= 5; ++key) AppendNote(ds, key, "memo " + std::to_string(key));

  ds.First();
  ds.Delete();  // record 5, the last one, moves into the first slot
  ds.Last();
  EXPECT_EQ(Memo(ds), "memo 5");

  ds.First();
  ds.Delete();
  AppendNote(ds, 6, "memo 6");  // between the delete and the reads
  EXPECT_EQ(Notes(ds),
            (std::vector<std::string>{"3:memo 3", "4:memo 4", "5:memo 5", "6:memo 6"}));

  ds.First();
  ds.Delete();
  ds.Last();
  ASSERT_EQ(ds.FieldByName("Key").AsInteger(), 6);
  SetMemo(ds, "memo 6, updated");  // between the delete and the reads
  ds.Edit();
  ds.FieldByName("Key").SetAsInteger(7);
  ds.Post();
  EXPECT_EQ(Notes(ds), (std::vector<std::string>{"4:memo 4", "5:memo 5", "7:memo 6, updated"}));

  ds.Close();
  ds.Open();
  EXPECT_EQ(Notes(ds), (std::vector<std::string>{"4:memo 4", "5:memo 5", "7:memo 6, updated"}));
}


// A wide-string field declares its stored width - 2 and reads into a
// buffer that holds the whole stored width, odd widths included; a table
// made from an opened table's definitions gets the same widths.
TEST_F(DatasetStorageTest, WideStringSizesSurviveDefinitionsCreateAndReopen) {
  for (const int32_t declared : {7, 8, 21}) {
    SCOPED_TRACE(declared);
    const std::string table = "Wide" + std::to_string(declared);
    TFieldDefs fields;
    fields.Add("Text", ftWideString, declared);
    CreateTable(table, fields);
    // The stored width holds (declared + 2) / 2 - 1 UTF-16 units and the
    // terminator.
    const size_t room = static_cast<size_t>((declared + 2) / 2 - 1);
    const std::u16string full(static_cast<size_t>(declared), u'\u00e9');
    {
      TQuorDataset& ds = OpenDataset(table);
      ASSERT_EQ(ds.FieldDefs().Count(), 1);
      EXPECT_EQ(ds.FieldDefs()[0].Size(), declared);
      EXPECT_EQ(ds.DataManager()->Layout().FieldSize(0), declared + 2);
      ds.Append();
      ds.FieldByName("Text").SetAsWideString(full);
      ds.Post();
      ds.First();
      EXPECT_EQ(ds.FieldByName("Text").AsWideString(), full.substr(0, room));

      TQuorDataManager copy(table + "Copy", *db_.Manager());
      copy.CreateTable(ds.FieldDefs(), TIndexDefs(), 10, false);
      ds.Close();
    }
    TQuorDataset& reopened = OpenDataset(table + "Copy");
    EXPECT_EQ(reopened.FieldDefs()[0].Size(), declared);
    EXPECT_EQ(reopened.DataManager()->Layout().FieldSize(0), declared + 2);
    reopened.Append();
    reopened.FieldByName("Text").SetAsWideString(full);
    reopened.Post();
    reopened.Close();
    reopened.Open();
    reopened.First();
    EXPECT_EQ(reopened.FieldByName("Text").AsWideString(), full.substr(0, room));
  }
}

}  // namespace
}  // namespace vl
