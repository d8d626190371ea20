// The CRC text of every record: each writer fills it, each read checks it
// where it is present, and records written before plain tables carried it
// read as they did.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/tests/record_check.h"
#include "engine/tests/table_component_fixture.h"
#include "platform/data_source.h"
#include "platform/exception.h"

namespace vl::testing {
namespace {

using Values = std::vector<std::string>;
using Records = std::vector<int32_t>;

constexpr const char* kCrcError = "Error in TQuorDataManager.ChangeBufferEncryption - crc error, decoding";

class RecordCheckTest : public FolderDatabaseTest {
 protected:

  // People with the names N0 .. N<count - 1>.
  TQuorTable& MakePeople(const std::string& name, int count, const std::string& password = {}) {
    TQuorTable& table = CreatePeople(name);
    if (!password.empty()) {
      table.SetEncrypted(true);
      table.SetPassword(password);
      table.CreateTable();
    }
    table.Open();
    for (int i = 0; i < count; ++i) Add(table, "N" + std::to_string(i), "c", i);
    table.Close();
    return table;
  }

  // Changes the stored bytes of a closed table's records: change gets each
  // record's number and image, its CRC slot at slot.
  void ChangeStoredRecords(TQuorTable& table,
                           const std::function<void(int32_t, uint8_t*, uint8_t* slot)>& change) {
    table.Open();
    TQuorDataManager& m = *table.DataManager();
    const auto size = static_cast<size_t>(m.RecordSize());
    const int64_t header = m.HeaderSize();
    const int32_t count = m.RecordCount();
    const int32_t slot = m.Layout().CrcOffset();
    table.Close();
    database_.Close();
    FILE* f = std::fopen((folder_ / (table.TableName() + ".dat")).c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> record(size);
    for (int32_t r = 0; r < count; ++r) {
      const long at = static_cast<long>(header + int64_t{r} * static_cast<int64_t>(size));
      std::fseek(f, at, SEEK_SET);
      ASSERT_EQ(std::fread(record.data(), 1, size, f), size);
      change(r, record.data(), record.data() + slot);
      std::fseek(f, at, SEEK_SET);
      ASSERT_EQ(std::fwrite(record.data(), 1, size, f), size);
    }
    std::fclose(f);
    database_.Open();
  }
  // As a file written before plain records carried their text.
  void EmptyTheSlots(TQuorTable& table) {
    ChangeStoredRecords(table, [](int32_t, uint8_t*, uint8_t* slot) {
      std::memset(slot, 0, TRecordLayout::kCrcSlotSize);
    });
  }
  static Records Unchecked(TQuorTable& table) {
    table.Open();
    Records missing = RecordsWithoutCheck(*table.DataManager());
    table.Close();
    return missing;
  }

};

// Every way a record is written fills its slot; a file whose slots are empty
// reads as before, and a record keeps its empty slot until it is written.
TEST_F(RecordCheckTest, EveryWriterFillsTheTextAndRecordsWrittenBeforeReadAsBefore) {
  const struct {
    const char* writer;
    std::function<void(TQuorTable&)> write;
    Values names;  // the table's names afterwards, in id order
    Records unchecked;
  } cases[] = {
      {"none", [](TQuorTable&) {}, {"N0", "N1", "N2", "N3"}, {0, 1, 2, 3}},
      {"append",
       [](TQuorTable& t) {
         t.Open();
         Add(t, "N4", "c", 4);
         t.Close();
       },
       {"N0", "N1", "N2", "N3", "N4"},
       {0, 1, 2, 3}},
      {"edit",
       [](TQuorTable& t) {
         t.Open();
         ASSERT_TRUE(t.Locate("Name", "N2", {}));
         t.Edit();
         t.FieldByName("Age").SetAsInteger(22);
         t.Post();
         t.Close();
       },
       {"N0", "N1", "N2", "N3"},
       {0, 1, 3}},
      // The last record moves into the hole.
      {"delete",
       [](TQuorTable& t) {
         t.Open();
         ASSERT_TRUE(t.Locate("Name", "N0", {}));
         t.Delete();
         t.Close();
       },
       {"N1", "N2", "N3"},
       {1, 2}},
      {"restructure", [](TQuorTable& t) { t.RestructureAsIs(); },
       {"N0", "N1", "N2", "N3"}, {}},
      {"repair",
       [](TQuorTable& t) {
         std::string log;
         EXPECT_TRUE(t.RepairTable(log)) << log;
       },
       {"N0", "N1", "N2", "N3"},
       {}},
      // The import's copy takes the table's place here, to be read alike.
      {"import",
       [this](TQuorTable& t) {
         t.Open();
         TDataSource source;
         source.SetDataSet(&t);
         TQuorTable& copy = NewTable("Copy");
         std::string log;
         EXPECT_TRUE(copy.ImportTable(&source, nullptr, log)) << log;
         copy.Close();
         source.SetDataSet(nullptr);
         t.Close();
         t.DeleteTable();
         copy.RenameTable(t.TableName());
       },
       {"N0", "N1", "N2", "N3"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    TQuorTable& table = MakePeople(std::string("P_") + c.writer, 4);
    EXPECT_EQ(Unchecked(table), Records{});
    EmptyTheSlots(table);
    c.write(table);
    EXPECT_EQ(Unchecked(table), c.unchecked);
    table.Open();
    table.SetIndexName("");
    EXPECT_EQ(Column(table, "Name"), c.names);
    table.Close();
  }
}

// A record whose stored bytes do not match its text is refused with the
// message an encrypted table gives, where the scan meets it; the records
// before it read as they are.
TEST_F(RecordCheckTest, ARecordThatFailsItsTextIsDamagedNeverData) {
  const struct {
    const char* what;
    std::string password;
    std::function<void(uint8_t* record, uint8_t* slot)> damage;
  } cases[] = {
      {"a byte of a plain record's data", "", [](uint8_t* record, uint8_t*) { record[3] ^= 0x01; }},
      {"a plain record's text", "", [](uint8_t*, uint8_t* slot) { slot[2] ^= 0x20; }},
      // Only 13 zero bytes are an empty slot.
      {"a plain record's length byte", "", [](uint8_t*, uint8_t* slot) { slot[0] = 0; }},
      {"an enciphered record's data", "pw", [](uint8_t* record, uint8_t*) { record[3] ^= 0x01; }},
      // An enciphered record always carries its text.
      {"an enciphered record's text emptied", "pw",
       [](uint8_t*, uint8_t* slot) { std::memset(slot, 0, TRecordLayout::kCrcSlotSize); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TQuorTable& table = MakePeople("D" + std::to_string(n++), 4, c.password);
    ChangeStoredRecords(table, [&](int32_t r, uint8_t* record, uint8_t* slot) {
      if (r == 2) c.damage(record, slot);
    });
    table.Open();
    table.SetIndexName("");
    Values names;
    std::string error;
    try {
      for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("Name").AsString());
    } catch (const Exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, kCrcError);
    EXPECT_EQ(names, (Values{"N0", "N1"}));
    table.Close();
  }
}

// A stored id above the counter (the counter set lower, or a damaged id)
// does not end a scan at that record.
TEST_F(RecordCheckTest, AScanGoesOnPastIdsAboveTheCounter) {
  TQuorTable& table = MakePeople("People", 4);
  table.Open();
  table.SetLastAutoInc(2);  // ids 2 .. 4 now lie above it
  table.SetIndexName("");
  EXPECT_EQ(Column(table, "Name"), (Values{"N0", "N1", "N2", "N3"}));
  table.SetIndexName("ByName");
  EXPECT_EQ(Column(table, "Name"), (Values{"N0", "N1", "N2", "N3"}));
  table.Close();
}

}  // namespace
}  // namespace vl::testing
