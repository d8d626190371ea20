// A table in a database file with one page of one of its files damaged: the
// error names that file, the page and its failed checksum, under the routine
// that met it. Damage that the page's checksum misses (two equal changes
// four bytes apart cancel in its sum of words) is met by the records' own
// check: a damaged record, never data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "engine/tests/table_component_fixture.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "store/huge_file.h"
#include "store/page_file.h"
#include "store/single_file_system.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;

class DamagedPageTest : public TableComponentTest {
 protected:
  void SetUp() override {
    TableComponentTest::SetUp();
    vault_ = (folder_ / "vault.qdb").string();
    database_.SetDatabaseName("QDB");
    database_.SetDatabaseFileName(vault_);
    database_.SetPassword("pw");
    database_.Open();
    TQuorTable& table = Accounts();
    table.FieldDefs().Add("Name", ftString, 20);
    table.FieldDefs().Add("Notes", ftMemo);
    table.CreateTable();
    table.Open();
    for (int i = 0; i < 3; ++i) {
      table.Append();
      table.FieldByName("Name").SetAsString("N" + std::to_string(i));
      table.FieldByName("Notes").SetAsString("notes of " + std::to_string(i) +
                                             std::string(300, 'x'));
      table.Post();
    }
    table.Close();
    database_.Close();
  }
  void TearDown() override {
    if (database_.Connected()) database_.Close();
    TableComponentTest::TearDown();
  }

  TQuorTable& Accounts() {
    TQuorTable& table = NewTable("Accounts");
    table.SetDatabaseName("QDB");
    return table;
  }

  // The store's page number of the first data page of a file, and the
  // offset of a byte inside its data.
  struct Page {
    int32_t number;
    int64_t offset;
  };
  Page FirstDataPage(const std::string& file) {
    TQSingleFileSystem store(vault_, 0x40, false, "pw", "", "", 4096, 2, -1);
    TPageFileManager& pages = store.PageFile();
    TDIRManager& dir = store.Directory();
    for (int32_t i = 0; i < dir.ItemCount(); ++i) {
      const TDIRItem& item = dir.ReadItem(i);
      if (item.Deleted || item.IsDirectory || item.FileName != file) continue;
      TPageBuffer map;
      pages.InitPageBuffer(map);
      EXPECT_TRUE(pages.ReadPage(map, item.FirstMapPageNo, -1, {}, false, kPageTypeFileMap));
      int32_t page = 0;
      std::memcpy(&page, map.Data.data(), 4);
      return {page, pages.PageOffset(page) + 280 + 40};
    }
    ADD_FAILURE() << file << " not found";
    return {0, 0};
  }
  void FlipByte(int64_t offset) {
    std::fstream out(vault_, std::ios::binary | std::ios::in | std::ios::out);
    char byte = 0;
    out.seekg(offset);
    out.read(&byte, 1);
    byte = static_cast<char>(byte ^ 0x5A);
    out.seekp(offset);
    out.write(&byte, 1);
    ASSERT_TRUE(out.good());
  }
  std::string VaultBytes() const {
    std::ifstream in(vault_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Opens the database and the table, reads every memo; the message of the
  // first error (empty when none), with the database closed again.
  std::string OpenAndRead() {
    std::string message;
    database_.SetPassword("pw");  // a closed database forgets its password
    database_.Open();
    TQuorTable& table = Accounts();
    try {
      table.Open();
      for (table.First(); !table.Eof(); table.Next()) table.FieldByName("Notes").AsString();
    } catch (const Exception& e) {
      message = e.what();
    }
    if (table.Active()) table.Close();
    database_.Close();
    return message;
  }

  TQuorDatabase database_;
  std::string vault_;
};

std::string PageFails(int32_t page, const std::string& vault) {
  return "page " + std::to_string(page) + " of \"" + vault + "\" fails its checksum";
}

TEST_F(DamagedPageTest, ADamagedPageIsNamedWithTheFileAndTheRoutineThatMetIt) {
  const struct {
    const char* file;
    std::vector<std::string> parts;  // each in the message
  } cases[] = {
      // The table header: the open says the table is damaged, not missing.
      {"Accounts.dat", {"TQuorDataset.OpenTable - table \"Accounts\" is damaged: table file \"Accounts.dat\""}},
      // A BLOB value's block: its read's checksum failure, not a short file.
      {"Accounts.bdf", {"Error in TQuorDataManager.tvReadBLOBValue", "\"Accounts.bdf\""}},
      // The BLOB directory, first read when a memo is.
      {"Accounts.bif",
       {"TQuorDataManager.LoadBLOBs - table \"Accounts\" has a corrupted blob headers",
        "\"Accounts.bif\""}},
  };
  const std::string good = VaultBytes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    {
      std::ofstream out(vault_, std::ios::binary | std::ios::trunc);
      out << good;
    }
    const Page page = FirstDataPage(c.file);
    FlipByte(page.offset);
    const std::string message = OpenAndRead();
    for (const std::string& part : c.parts)
      EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    EXPECT_NE(message.find(PageFails(page.number, vault_)), std::string::npos) << message;
    EXPECT_EQ(message.find("missed or locked"), std::string::npos) << message;
    EXPECT_EQ(message.find("beyond the end"), std::string::npos) << message;
  }
}

// A plain table (no password of its own) in a database file, encrypted or
// not, whose records fill two pages of its .dat file.
class PairDamageTest : public TableComponentTest, public ::testing::WithParamInterface<bool> {
 protected:
  static constexpr int kRecords = 60;
  static constexpr const char* kFields[] = {"Id", "Name", "Kind", "Joined", "Notes"};

  void SetUp() override {
    TableComponentTest::SetUp();
    vault_ = (folder_ / "vault.qdb").string();
    password_ = GetParam() ? "pw" : "";
    database_.SetDatabaseName("QDB");
    database_.SetDatabaseFileName(vault_);
    database_.SetPassword(password_);
    database_.Open();
    TQuorTable& table = Accounts();
    table.FieldDefs().Add("Id", ftAutoInc);
    table.FieldDefs().Add("Name", ftString, 20);
    table.FieldDefs().Add("Kind", ftString, 30);
    table.FieldDefs().Add("Joined", ftDate);
    table.FieldDefs().Add("Notes", ftMemo);
    table.IndexDefs().Add("ByName", "Name", {ixCaseInsensitive});
    table.CreateTable();
    table.Open();
    for (int i = 0; i < kRecords; ++i) {
      table.Append();
      table.FieldByName("Name").SetAsString("Name " + std::to_string(i));
      table.FieldByName("Kind").SetAsString("Message Server");
      table.FieldByName("Joined").SetAsString("2020-01-0" + std::to_string(1 + i % 9));
      table.FieldByName("Notes").SetAsString("note " + std::to_string(i));
      table.Post();
    }
    record_size_ = table.DataManager()->RecordSize();
    header_size_ = table.DataManager()->HeaderSize();
    data_size_ = table.DataManager()->Layout().DataSize();
    table.Close();
    database_.Close();
    std::ifstream in(vault_, std::ios::binary);
    good_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    TQSingleFileSystem store(vault_, 0x40, false, password_, "", "", 4096, 2, -1);
    page_data_size_ = store.PageFile().PageDataSize();
    TDIRManager& dir = store.Directory();
    for (int32_t i = 0; i < dir.ItemCount(); ++i) {
      const TDIRItem& item = dir.ReadItem(i);
      if (item.Deleted || item.IsDirectory || item.FileName != "Accounts.dat") continue;
      TPageBuffer map;
      store.PageFile().InitPageBuffer(map);
      ASSERT_TRUE(store.PageFile().ReadPage(map, item.FirstMapPageNo, -1, {}, false,
                                            kPageTypeFileMap));
      for (int64_t k = 0; k * page_data_size_ < item.Size; ++k) {
        int32_t page = 0;
        std::memcpy(&page, map.Data.data() + 4 * k, 4);
        // The part file's header comes before the logical store.
        pages_.push_back(TPartFileHeader::kSize + store.PageFile().PageOffset(page) +
                         int64_t{TPageHeader::kSize});
      }
    }
    ASSERT_GE(pages_.size(), 2u);
  }
  void TearDown() override {
    if (database_.Connected()) database_.Close();
    TableComponentTest::TearDown();
  }
  TQuorTable& Accounts() {
    TQuorTable& table = NewTable("Accounts");
    table.SetDatabaseName("QDB");
    return table;
  }
  // Byte `at` of Accounts.dat's data: the offset of its copy in the store.
  int64_t StoreOffset(int64_t at) const {
    return pages_[static_cast<size_t>(at / page_data_size_)] + at % page_data_size_;
  }
  // The store with the bytes at and at + 4 of Accounts.dat xor-ed with x.
  void DamagePair(int64_t at, uint8_t x) {
    std::string bad = good_;
    for (const int64_t b : {StoreOffset(at), StoreOffset(at + 4)})
      bad[static_cast<size_t>(b)] = static_cast<char>(bad[static_cast<size_t>(b)] ^ x);
    std::ofstream out(vault_, std::ios::binary | std::ios::trunc);
    out << bad;
  }
  // Every record as text, in record id order, until the first error.
  std::vector<std::string> Scan(std::string& error) {
    std::vector<std::string> rows;
    database_.SetPassword(password_);
    try {
      database_.Open();
      TQuorTable& table = Accounts();
      table.Open();
      for (table.First(); !table.Eof(); table.Next()) {
        std::string row;
        for (const char* field : kFields) row += table.FieldByName(field).AsString() + "|";
        rows.push_back(row);
      }
      table.Close();
    } catch (const Exception& e) {
      error = e.what();
    }
    if (database_.Connected()) database_.Close();
    tables_.clear();
    ShutDownTableEngine();
    return rows;
  }

  TQuorDatabase database_;
  std::string vault_;
  std::string password_;
  std::string good_;
  int64_t record_size_ = 0;
  int64_t header_size_ = 0;
  int32_t data_size_ = 0;
  int64_t page_data_size_ = 0;
  std::vector<int64_t> pages_;  // store offset of each data page's data
};

TEST_P(PairDamageTest, DamageThatPassesThePageChecksumIsADamagedRecordNeverData) {
  std::string error;
  const std::vector<std::string> expected = Scan(error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(expected.size(), static_cast<size_t>(kRecords));
  // Name at 0 (21 bytes), Kind at 21 (31), Joined at 52 (8).
  ASSERT_EQ(data_size_, 60);
  const auto in_record = [&](int record, int64_t offset) {
    return header_size_ + record * record_size_ + offset;
  };
  const struct {
    const char* where;
    int64_t at;
  } cases[] = {
      // Deciphering garbles the 16-byte block of the damage whole: this one
      // lies in the first record, not in the field headers before it.
      {"first record's name", in_record(0, 12)},
      {"a record's kind", in_record(7, 21 + 3)},
      {"a record's date", in_record(20, 51 + 1)},
      {"the data just before a page's end", page_data_size_ - 8},
      {"a record across the page boundary", in_record(static_cast<int>((page_data_size_ - header_size_) / record_size_), 2)},
      {"the second page", page_data_size_ + 100},
      {"the last record's data", in_record(kRecords - 1, 0)},
  };
  for (const auto& c : cases) {
    for (const uint8_t x : {uint8_t{0xFF}, uint8_t{0x01}}) {
      SCOPED_TRACE(std::string(c.where) + " xor " + std::to_string(x));
      DamagePair(c.at, x);
      error.clear();
      const std::vector<std::string> rows = Scan(error);
      EXPECT_NE(error.find("Error in TQuorDataManager.ChangeBufferEncryption - crc error, decoding"),
                std::string::npos)
          << error;
      // What came before the damaged record is as it was.
      ASSERT_LE(rows.size(), expected.size());
      EXPECT_TRUE(std::equal(rows.begin(), rows.end(), expected.begin()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Store, PairDamageTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

}  // namespace
}  // namespace vl::testing
