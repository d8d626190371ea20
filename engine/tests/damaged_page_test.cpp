// A table in a database file with one page of one of its files damaged: the
// error names that file, the page and its failed checksum, under the routine
// that met it.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vl::testing
