/*
 * Tests the repair of a whole database file through TQuorDatabase::RepairDatabase, which works on
 * the page store first and then on one table after another. The fixture builds a small file with
 * one encrypted table among plain ones, and a scripted dialog object answers the password prompts.
 * The tests run the repair on a sound, enlarged or damaged file and compare the result, the log
 * text and the rows read back through a fresh table object. Whenever the file has been built or
 * changed through the engine, the engine is shut down before the repair, so that the repair starts
 * from what is on disk.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>

#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_dialogs.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "store/page_file.h"
#include "store/single_file_system.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using Values = std::vector<std::string>;

// Answers the table password dialog from a queue (nothing: Cancel).
class AnsweringDialogs : public TEngineDialogs {
 public:
  // Notes the table text before looking for an answer, so a cancelled prompt is recorded too. Each
  // call uses up one answer: with "wrong" and "tb" queued, a third call would cancel.
  std::optional<std::string> AskTablePassword(std::string_view table_text) override {
    asked.emplace_back(table_text);
    if (answers.empty()) return std::nullopt;
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<std::string> answers;
  std::vector<std::string> asked;
};

// A database file "QDB" with three tables: "A" (plain), "B" (encrypted,
// password "tb"), "C" (plain).
class DatabaseRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    // The process id and the test name keep test runs side by side out of each other's folder.
    folder_ = fs::temp_directory_path() /
              ("vl_dbr_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    vault_ = (folder_ / "vault.qdb").string();
    SetEngineDialogs(&dialogs_);
    for (const char* name : {"A", "B", "C"}) {
      TQuorTable table;
      table.SetDatabaseFileName(vault_);
      table.SetTableName(name);
      table.FieldDefs().Add("Name", ftString, 20);
      if (std::string(name) == "B") {
        // Encryption and password must be set before CreateTable, since they decide how the table
        // is written.
        table.SetEncrypted(true);
        table.SetPassword("tb");
      }
      table.CreateTable();
      table.Open();
      for (int i = 0; i < 3; ++i) {
        table.Append();
        table.FieldByName("Name").SetAsString(std::string(name) + std::to_string(i));
        table.Post();
      }
      table.Close();
    }
    ShutDownTableEngine();
  }
  void TearDown() override {
    // The engine holds a pointer to dialogs_, a member of this fixture, so it is taken back before
    // the fixture is destroyed.
    SetEngineDialogs(nullptr);
    ShutDownTableEngine();
    fs::remove_all(folder_);
  }
  // One session allows one database of a name.
  void Setup(TQuorDatabase& db, const std::string& name = "QDB") {
    db.SetDatabaseName(name);
    db.SetDatabaseFileName(vault_);
    // The handler captures the fixture and leaves the bool argument as it came, so the operation
    // runs on while the percentages pile up in steps_.
    db.OnProgress = [this](TQuorDatabase&, double percent, TtvProgressProcess, bool&) {
      steps_.push_back(percent);
    };
  }
  // Opens the table by file name alone, without a TQuorDatabase, and returns the names in the
  // order the table yields them. A missing or damaged table shows up as an exception or as
  // different rows.
  Values Names(const std::string& table, const std::string& password = {}) {
    TQuorTable t;
    t.SetDatabaseFileName(vault_);
    t.SetTableName(table);
    t.SetPassword(password);
    t.Open();
    Values names;
    for (t.First(); !t.Eof(); t.Next()) names.push_back(t.FieldByName("Name").AsString());
    return names;
  }

  fs::path folder_;
  std::string vault_;
  AnsweringDialogs dialogs_;
  std::vector<double> steps_;
};

TEST_F(DatabaseRepairTest, RepairsTheStoreThenEachTableAskingPasswords) {
  dialogs_.answers = {"wrong", "tb"};
  TQuorDatabase db;
  Setup(db);
  std::string log;
  ASSERT_TRUE(db.RepairDatabase(log, true)) << log;
  EXPECT_EQ(dialogs_.asked, (Values{"\"B\"", "\"B\""}));  // until the password fits
  ASSERT_GE(steps_.size(), 5u);
  EXPECT_EQ(steps_.front(), 0);
  // The store takes the first half of the scale and the three tables share the second: 50, 66.7,
  // 83.3 and 100, then a closing 100. Only the last five steps are compared, because the number of
  // store steps before them is not fixed. The size check above keeps the unsigned subtraction in
  // the index from wrapping.
  const std::vector<double> want = {50, 50 + 50.0 / 3, 50 + 100.0 / 3, 100, 100};
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(steps_[steps_.size() - want.size() + i], want[i], 1e-9) << i;
  EXPECT_EQ(Names("B", "tb"), (Values{"B0", "B1", "B2"}));
  EXPECT_EQ(Names("C"), (Values{"C0", "C1", "C2"}));
}

TEST_F(DatabaseRepairTest, ARepairedFileIsNoLargerThanACompactedCopy) {
  {
    // Enough records that a table rebuilt beside its old pages shows.
    TQuorTable a;
    a.SetDatabaseFileName(vault_);
    a.SetTableName("A");
    a.Open();
    for (int i = 0; i < 2000; ++i) {
      a.Append();
      a.FieldByName("Name").SetAsString("row " + std::to_string(i));
      a.Post();
    }
    a.Close();
    // Lets go of the file, so that the copy below is taken from a complete file that nobody holds
    // open.
    ShutDownTableEngine();
  }
  const std::string copy = (folder_ / "copy.qdb").string();
  fs::copy_file(vault_, copy);
  int64_t compacted;
  {
    // The copy is compacted under a name and path of its own, which leaves the vault untouched for
    // the repair and gives a size to measure it against.
    TQuorDatabase db;
    db.SetDatabaseName("Copy");
    db.SetDatabaseFileName(copy);
    std::string log;
    ASSERT_TRUE(db.CompactDatabase(log)) << log;
    compacted = static_cast<int64_t>(fs::file_size(copy));
  }
  dialogs_.answers = {"tb"};
  TQuorDatabase db;
  Setup(db);
  std::string log;
  ASSERT_TRUE(db.RepairDatabase(log, false)) << log;
  // The copy grows by whole extents, and the files come to lie in another
  // order: a compaction of the repaired file may differ by an extent.
  int64_t extent;
  {
    // Opened directly just to read the page size and the pages per extent, whose product is the
    // extent in bytes. The scope closes the store again before the tables are read.
    TQSingleFileSystem store(vault_, 0x40, false, "", "", "", 544, 1, -1);
    extent = int64_t{store.PageFile().PageSize()} * store.PageFile().Header().ExtentPageCount;
  }
  EXPECT_LE(static_cast<int64_t>(fs::file_size(vault_)), compacted + extent);
  // 3 rows from SetUp plus the 2000 added here.
  EXPECT_EQ(Names("A").size(), 2003u);
  EXPECT_EQ(Names("B", "tb"), (Values{"B0", "B1", "B2"}));
}

// With no answers queued, the prompt for "B" is cancelled at once. That ends the run, so "C" is
// reported as left over although it needs no password, while the work already done on the store
// and on "A" is kept.
TEST_F(DatabaseRepairTest, ACancelledPasswordSaysWhatWasLeft) {
  TQuorDatabase db;
  Setup(db);
  std::string log;
  EXPECT_FALSE(db.RepairDatabase(log, false));
  EXPECT_EQ(log.find("Original database file restored"), std::string::npos) << log;
  EXPECT_NE(log.find("tables not repaired: \"B\" \"C\""), std::string::npos) << log;
  EXPECT_EQ(Names("A"), (Values{"A0", "A1", "A2"}));
}

TEST_F(DatabaseRepairTest, ATableWithErrorsGivesFalseAndTheOthersGoOn) {
  // Record 2 of the encrypted table no longer deciphers.
  {
    TQuorDatabase db;
    Setup(db);
    db.Open();
    TQuorTable b;
    b.SetDatabaseName("QDB");
    b.SetTableName("B");
    b.SetPassword("tb");
    b.Open();
    // Records follow the header, so the header plus one record is the start of record 2, and the
    // extra 2 picks a byte inside it. The table is opened only to learn these sizes and is closed
    // before its file is opened raw.
    const int64_t at = b.DataManager()->HeaderSize() + b.DataManager()->RecordSize() + 2;
    b.Close();
    TAbstractFile* dat = db.Manager()->OpenTableFile("B.dat", 0, false, false, false);
    uint8_t byte = 0;
    dat->SetPosition(at);
    dat->Read(&byte, 1);
    byte ^= 0x40;
    // The read moved the position on by one; without going back, the changed byte would overwrite
    // its neighbour.
    dat->SetPosition(at);
    dat->Write(&byte, 1);
    dat->Flush();
    db.Manager()->CloseTableFile(dat);
    db.Close();
    ShutDownTableEngine();
  }
  dialogs_.answers = {"tb"};
  TQuorDatabase db;
  Setup(db);
  std::string log;
  EXPECT_FALSE(db.RepairDatabase(log, true));
  EXPECT_NE(log.find("Table \"B\" repaired with errors. Error log:\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Invalid record #2"), std::string::npos) << log;
  EXPECT_NE(log.find("Table deleted."), std::string::npos) << log;
  // "C" comes after the damaged "B", so its rows show that the run went on.
  EXPECT_EQ(Names("C"), (Values{"C0", "C1", "C2"}));
  TQuorTable gone;
  gone.SetDatabaseFileName(vault_);
  gone.SetTableName("B");
  EXPECT_FALSE(gone.Exists());
}

TEST_F(DatabaseRepairTest, AStoreANormalOpenRefusesIsRepaired) {
  {
    // Damage the first free-space map page.
    int64_t at;
    {
      // The inner scope closes the store before the file is changed with plain C calls.
      TQSingleFileSystem store(vault_, 0x22, false, "", "", "", 544, 2, -1);
      at = store.PageFile().PageOffset(1) + 280 + 32 + 3;
    }
    FILE* f = std::fopen(vault_.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, static_cast<long>(at), SEEK_SET);
    const int c = std::fgetc(f);
    // C requires a repositioning call between a read and a write on an update stream, and this one
    // also returns to the byte just read. XOR with 0xFF makes sure the stored value differs.
    std::fseek(f, static_cast<long>(at), SEEK_SET);
    std::fputc(c ^ 0xFF, f);
    std::fclose(f);
  }
  TQuorDatabase broken;
  // This object is still alive when db is set up below, so it needs a different name in the same
  // session.
  Setup(broken, "Broken");
  EXPECT_THROW(broken.Open(), std::exception);
  dialogs_.answers = {"tb"};
  TQuorDatabase db;
  Setup(db);
  std::string log;
  EXPECT_TRUE(db.RepairDatabase(log, false)) << log;
  EXPECT_EQ(Names("A"), (Values{"A0", "A1", "A2"}));
}

}  // namespace
}  // namespace vl
