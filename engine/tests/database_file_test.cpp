// The database component over a single database file: creation on open,
// passwords, sharing, and the maintenance operations (compaction, repair,
// change of encryption) with their progress and cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "engine/tests/memory_table_host.h"
#include "platform/exception.h"
#include "store/single_file_system.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

struct ProgressStep {
  double percent;
  TtvProgressProcess process;
};

class DatabaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    folder_ = fs::temp_directory_path() /
              ("vl_dbf_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    vault_ = (folder_ / "vault.qdb").string();
  }
  void TearDown() override {
    ShutDownTableEngine();
    fs::remove_all(folder_);
  }

  // A component of the vault with the compact layout, not yet connected.
  // One session allows one database of a name: a second component of the
  // file takes another.
  void Setup(TQuorDatabase& db, const std::string& password, const std::string& name = "QDB") {
    db.SetDatabaseName(name);
    db.SetDatabaseFileName(vault_);
    db.SetDatabaseFileMode(dfmCompact);
    db.SetPassword(password);
  }

  static void CreateTable(TQuorDatabase& db, const std::string& name) {
    TFieldDefs fields;
    fields.Add("Name", ftString, 10);
    TIndexDefs indexes;
    TQuorDataManager maker(name, *db.Manager());
    maker.CreateTable(fields, indexes, 10, false);
  }

  // A vault holding `tables` tables, one more that is deleted again (so
  // that compaction has free space to drop), closed.
  void MakeVault(const std::string& password, int tables) {
    TQuorDatabase db;
    Setup(db, password);
    db.Open();
    for (int i = 0; i < tables; ++i) CreateTable(db, "T" + std::to_string(i));
    CreateTable(db, "Gone");
    TQuorDataManager gone("Gone", *db.Manager());
    gone.DeleteTable();
    db.Close();
  }

  std::vector<char> VaultBytes() const {
    std::ifstream in(vault_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Records every progress call; cancels on call number cancel_at (from 1).
  void Watch(TQuorDatabase& db, int cancel_at = 0) {
    db.OnProgress = [this, cancel_at](TQuorDatabase&, double percent, TtvProgressProcess process,
                                      bool& cancel) {
      steps_.push_back({percent, process});
      if (static_cast<int>(steps_.size()) == cancel_at) cancel = true;
    };
  }

  fs::path folder_;
  std::string vault_;
  std::vector<ProgressStep> steps_;
};

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST_F(DatabaseFileTest, OpenCreatesAMissingFileAndKnowsItsEncryption) {
  TQuorDatabase db;
  Setup(db, "secret");
  EXPECT_FALSE(db.Exists());
  EXPECT_FALSE(db.Encrypted());
  db.Open();
  ASSERT_TRUE(db.Connected());
  EXPECT_TRUE(fs::is_regular_file(vault_));
  EXPECT_TRUE(db.Manager()->IsSingleFile());
  EXPECT_TRUE(db.Encrypted());
  CreateTable(db, "Accounts");
  db.Close();
  // Read from the file's header once nothing holds it open.
  EXPECT_TRUE(db.Encrypted());
  EXPECT_EQ(PFSManager().RegisteredCount(), 0u);

  // A plain file keeps no password: a stale one is dropped on open.
  TQuorDatabase plain;
  plain.SetDatabaseName("PLAIN");
  plain.SetDatabaseFileName((folder_ / "plain.qdb").string());
  plain.SetDatabaseFileMode(dfmCompact);
  plain.Open();
  plain.Close();
  plain.SetPassword("stale");
  plain.Open();
  EXPECT_TRUE(plain.Connected());
  EXPECT_FALSE(plain.Encrypted());
  EXPECT_EQ(plain.Password(), "");
}

// Closing a file takes its secrets out of the process: the component's
// password, and the store with its master key. A database that only lets go
// of its last table (KeepConnection off) is not closed by anyone: it keeps
// the password and the next table reconnects it.
TEST_F(DatabaseFileTest, CloseForgetsThePasswordAndTheKeys) {
  MakeVault("pw", 1);
  TQuorDatabase db;
  Setup(db, "pw");
  db.Open();
  ASSERT_EQ(PFSManager().RegisteredCount(), 1u);
  db.Close();
  EXPECT_EQ(db.Password(), "");
  EXPECT_EQ(PFSManager().RegisteredCount(), 0u);
  EXPECT_THROW(db.Open(), Exception);  // the password must be given again

  db.SetPassword("pw");
  db.SetKeepConnection(false);
  TQuorTable table;
  table.SetDatabaseName("QDB");
  table.SetTableName("T0");
  for (int round = 0; round < 2; ++round) {
    table.Open();
    ASSERT_TRUE(db.Connected());
    table.Close();
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(db.Password(), "pw");
  }
  // Asking whether a table exists opens and closes the database the same way.
  EXPECT_TRUE(table.Exists());
  EXPECT_EQ(db.Password(), "pw");
  db.Close();
  EXPECT_EQ(db.Password(), "");
}

TEST_F(DatabaseFileTest, WrongPasswordLeavesTheComponentDisconnected) {
  MakeVault("right", 1);
  TQuorDatabase db;
  Setup(db, "wrong");
  EXPECT_EQ(MessageOf([&] { db.Open(); }),
            "TQuorDatabase.Open - Invalid password or corrupted database file.");
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(db.Password(), "wrong");
  db.SetPassword("right");
  db.Open();
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(db.Manager()->GetTableNames(), std::vector<std::string>{"T0"});
}

// Once the password record accepts the password, a first directory page
// that fails (here its encryption-type byte flipped) is damage: reported as
// a corrupted file, not as a wrong password.
TEST_F(DatabaseFileTest, DamageIsNotReportedAsAWrongPassword) {
  MakeVault("right", 1);
  std::vector<char> bytes = VaultBytes();
  // The store header (after the part file's own header) gives the page
  // size (offset 16) and the first directory page (offset 40); byte 9 of a
  // page is its encryption type.
  const std::string signature = "TVSFSSGN";
  const size_t base = static_cast<size_t>(
      std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end()) - bytes.begin());
  ASSERT_LT(base, bytes.size());
  int32_t page_size = 0, first_dir_page = 0;
  std::memcpy(&page_size, bytes.data() + base + 16, 4);
  std::memcpy(&first_dir_page, bytes.data() + base + 40, 4);
  const size_t at =
      base + static_cast<size_t>(page_size) * static_cast<size_t>(first_dir_page) + 9;
  ASSERT_GT(first_dir_page, 0);
  ASSERT_LT(at, bytes.size());
  ASSERT_EQ(bytes[at], 1);
  bytes[at] ^= 1;  // enciphered -> plain
  {
    std::ofstream out(vault_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_TRUE(CheckSingleFilePassword(vault_, "right"));
  EXPECT_FALSE(CheckSingleFilePassword(vault_, "wrong"));
  TQuorDatabase db;
  Setup(db, "right");
  try {
    db.Open();
    ADD_FAILURE() << "opened";
  } catch (const EDatabaseCorrupted& e) {
    EXPECT_EQ(e.Message().rfind("TQuorDatabase.Open - Database file is corrupted: ", 0), 0u)
        << e.Message();
  }
  EXPECT_FALSE(db.Connected());
  db.SetPassword("wrong");
  EXPECT_EQ(MessageOf([&] { db.Open(); }),
            "TQuorDatabase.Open - Invalid password or corrupted database file.");
}

TEST_F(DatabaseFileTest, ComponentsOfOneFileShareOneManager) {
  MakeVault("pw", 1);
  TQuorDatabase a, b, stranger;
  Setup(a, "pw");
  Setup(b, "pw", "QDB2");
  a.Open();
  b.Open();
  ASSERT_TRUE(b.Connected());
  EXPECT_EQ(a.Manager(), b.Manager());
  EXPECT_EQ(a.Manager()->DatabaseCount(), 2);
  EXPECT_EQ(PFSManager().RegisteredCount(), 1u);
  // The open store is not handed to a component with another password.
  Setup(stranger, "guess", "QDB3");
  EXPECT_THROW(stranger.Open(), Exception);
  EXPECT_FALSE(stranger.Connected());
  EXPECT_EQ(a.Manager()->DatabaseCount(), 2);
  a.Close();
  EXPECT_EQ(b.Manager()->DatabaseCount(), 1);
  EXPECT_EQ(b.Manager()->GetTableNames(), std::vector<std::string>{"T0"});
}

TEST_F(DatabaseFileTest, ChangeEncryptionRekeysTheFileAndReconnects) {
  MakeVault("old", 2);
  TQuorDatabase db;
  Setup(db, "old");
  db.Open();
  Watch(db);
  ASSERT_TRUE(db.ChangeEncryption("new"));
  // Reconnected under the new password, which the component now carries.
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(db.Password(), "new");
  EXPECT_TRUE(db.Encrypted());
  ASSERT_GE(steps_.size(), 2u);
  EXPECT_EQ(steps_.front().percent, 0);
  EXPECT_EQ(steps_.back().percent, 100);
  for (const ProgressStep& step : steps_) EXPECT_EQ(step.process, tvppChangeEncryptionDB);
  db.Close();
  db.SetPassword("new");  // closing forgot it

  TQuorDatabase old_key;
  Setup(old_key, "old", "Old");
  EXPECT_THROW(old_key.Open(), Exception);
  EXPECT_FALSE(old_key.Connected());
  TQuorDatabase new_key;
  Setup(new_key, "new", "New");
  new_key.Open();
  EXPECT_EQ(new_key.Manager()->GetTableNames().size(), 2u);
  new_key.Close();

  // The current password: nothing to do, no progress. An empty one removes
  // the encryption, on a component that stays disconnected.
  steps_.clear();
  EXPECT_TRUE(db.ChangeEncryption("new"));
  EXPECT_TRUE(steps_.empty());
  EXPECT_TRUE(db.ChangeEncryption(""));
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(db.Encrypted());
  EXPECT_EQ(PFSManager().RegisteredCount(), 0u);
  TQuorDatabase plain;
  Setup(plain, "", "Plain");
  plain.Open();
  EXPECT_EQ(plain.Manager()->GetTableNames().size(), 2u);
  plain.Close();
  // ...and a password adds it again.
  EXPECT_TRUE(db.ChangeEncryption("again"));
  EXPECT_TRUE(db.Encrypted());
  EXPECT_THROW(plain.Open(), Exception);
}

TEST_F(DatabaseFileTest, ChangeEncryptionWithAWrongPasswordChangesNothing) {
  MakeVault("pw", 1);
  const std::vector<char> before = VaultBytes();
  TQuorDatabase db;
  Setup(db, "guess");
  EXPECT_EQ(MessageOf([&] { db.ChangeEncryption("other"); }),
            "TQuorDatabase.ChangeEncryption - Invalid password.");
  EXPECT_EQ(db.Password(), "guess");
  EXPECT_EQ(VaultBytes(), before);
}

TEST_F(DatabaseFileTest, CompactionDropsFreeSpaceAndReportsProgress) {
  MakeVault("pw", 3);
  const auto size_before = fs::file_size(vault_);
  TQuorDatabase db;
  Setup(db, "pw");
  Watch(db);
  std::string log = "old text";
  ASSERT_TRUE(db.CompactDatabase(log)) << log;
  EXPECT_EQ(log, "");
  EXPECT_FALSE(db.Connected());
  EXPECT_LE(fs::file_size(vault_), size_before);
  EXPECT_FALSE(fs::exists(vault_ + "_new"));
  EXPECT_EQ(PFSManager().RegisteredCount(), 0u);
  ASSERT_GE(steps_.size(), 3u);
  EXPECT_EQ(steps_.front().percent, 0);
  EXPECT_EQ(steps_.back().percent, 100);
  for (size_t i = 1; i < steps_.size(); ++i) {
    EXPECT_GE(steps_[i].percent, steps_[i - 1].percent);
    EXPECT_EQ(steps_[i].process, tvppCompactDB);
  }
  db.Open();
  EXPECT_EQ(db.Manager()->GetTableNames().size(), 3u);
}

TEST_F(DatabaseFileTest, CancelledCompactionLeavesTheFileByteIdentical) {
  MakeVault("pw", 3);
  const std::vector<char> before = VaultBytes();
  TQuorDatabase db;
  Setup(db, "pw");
  // Call 1 is the component's 0 %, 2 the store's first item, 3 its second.
  Watch(db, 3);
  std::string log;
  EXPECT_FALSE(db.CompactDatabase(log));
  EXPECT_NE(log.find("RepairFile cancelled. Original file restored."), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nCompactDatabase cancelled. Original database file restored."),
            std::string::npos)
      << log;
  EXPECT_EQ(steps_.back().percent, 100);
  EXPECT_EQ(VaultBytes(), before);
  EXPECT_FALSE(fs::exists(vault_ + "_new"));
  EXPECT_EQ(PFSManager().RegisteredCount(), 0u);
}

TEST_F(DatabaseFileTest, ACancelAfterTheStoreFinishedClaimsNoRestore) {
  MakeVault("pw", 2);
  TQuorDatabase db;
  Setup(db, "pw");
  // The last call is the component's own 100 %, after the swap.
  db.OnProgress = [](TQuorDatabase&, double percent, TtvProgressProcess, bool& cancel) {
    if (percent == 100) cancel = true;
  };
  std::string log;
  EXPECT_TRUE(db.CompactDatabase(log));
  EXPECT_EQ(log.find("restored"), std::string::npos) << log;
  db.Open();
  EXPECT_EQ(db.Manager()->GetTableNames().size(), 2u);
}

TEST_F(DatabaseFileTest, RepairRebuildsTheFileWithHalfScaleProgress) {
  MakeVault("pw", 2);
  TQuorDatabase db;
  Setup(db, "pw");
  Watch(db);
  std::string log;
  ASSERT_TRUE(db.RepairDatabase(log, true)) << log;
  ASSERT_GE(steps_.size(), 3u);
  EXPECT_EQ(steps_.front().percent, 0);
  EXPECT_EQ(steps_.back().percent, 100);
  // The store's share of the work fills the first half; then one step per
  // table, and the closing 100.
  const size_t store_steps = steps_.size() - 3;
  for (size_t i = 0; i < steps_.size(); ++i) {
    EXPECT_EQ(steps_[i].process, tvppRepairDB);
    if (i < store_steps) {
      EXPECT_LE(steps_[i].percent, 50);
    }
  }
  EXPECT_EQ(steps_[store_steps].percent, 75);
  EXPECT_EQ(steps_[store_steps + 1].percent, 100);
  db.Open();
  EXPECT_EQ(db.Manager()->GetTableNames().size(), 2u);
}

TEST_F(DatabaseFileTest, MaintenanceRefusals) {
  MakeVault("pw", 1);
  const std::vector<char> before = VaultBytes();
  std::string log;
  TQuorDatabase unnamed;
  EXPECT_EQ(MessageOf([&] { unnamed.CompactDatabase(log); }),
            "TQuorDatabase.CompactDatabase - DatabaseFileName property is blank.");
  EXPECT_EQ(MessageOf([&] { unnamed.ChangeEncryption("x"); }),
            "TQuorDatabase.ChangeEncryption - DatabaseFileName property is blank.");

  TQuorDatabase wrong;
  Setup(wrong, "guess");
  EXPECT_EQ(MessageOf([&] { wrong.CompactDatabase(log); }),
            "TQuorDatabase.CompactDatabase - Invalid password.");
  EXPECT_EQ(MessageOf([&] { wrong.RepairDatabase(log, false); }),
            "TQuorDatabase.RepairDatabase - Invalid password.");
  EXPECT_EQ(VaultBytes(), before);

  TQuorDatabase open;
  Setup(open, "pw", "Open");
  open.Open();
  EXPECT_EQ(MessageOf([&] { open.CompactDatabase(log); }),
            "TQuorDatabase.CompactDatabase -  Database is connected.");
  EXPECT_EQ(MessageOf([&] { open.RepairDatabase(log, false); }),
            "TQuorDatabase.RepairDatabase -  Database is connected.");
  open.Close();

  // A folder database has nothing to compact or repair.
  TQuorDatabase folder;
  folder.SetDatabaseName(folder_.string());
  folder.SetDatabaseFileName("");
  EXPECT_TRUE(folder.RepairDatabase(log, false));
}


// A store page of the table's records that fails its checksum leaves the
// table openable: the records it holds raise their own error when read,
// every other record reads as written.
TEST_F(DatabaseFileTest, ADamagedStorePageLeavesTheRestOfTheTableReadable) {
  constexpr int kRecords = 300;
  auto name_of = [](int i) {
    char text[8];
    std::snprintf(text, sizeof text, "rec%04d", i);
    return std::string(text);
  };
  {
    TQuorDatabase db;
    Setup(db, "");
    db.Open();
    CreateTable(db, "T");
    TQuorDataManager* m = tvGetDataManager("T", db.Manager());
    testing::TTestClient client;
    ASSERT_EQ(m->ConnectDataset(client), kTableOpened);
    const TRecordLayout& layout = m->Layout();
    for (int i = 0; i < kRecords; ++i) {
      std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()), 0);
      layout.SetRecordId(record.data(), static_cast<uint32_t>(i + 1));
      const std::string text = name_of(i);
      std::memcpy(record.data() + layout.FieldOffset(0), text.data(), text.size());
      m->AddRecord(record.data(), -1);
    }
    m->DisconnectDataset(client);
    db.Close();
  }
  {
    // Flip a byte of one record in the file: its store page fails its check.
    std::vector<char> bytes = VaultBytes();
    const std::string target = name_of(150);
    const auto at = std::search(bytes.begin(), bytes.end(), target.begin(), target.end());
    ASSERT_NE(at, bytes.end());
    std::fstream out(vault_, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(at - bytes.begin() + 3);
    out.put('X');
  }
  TQuorDatabase db;
  Setup(db, "");
  db.Open();
  TQuorDataManager* m = tvGetDataManager("T", db.Manager());
  testing::TTestClient client;
  ASSERT_EQ(m->ConnectDataset(client), kTableOpened);
  ASSERT_EQ(m->RecordCount(), kRecords);
  int damaged = 0;
  for (int i = 0; i < kRecords; ++i) {
    try {
      const uint8_t* record = m->GetRecord(i);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(record)), name_of(i));
    } catch (const Exception& e) {
      ++damaged;
      // The record, and the page that failed with its cause.
      EXPECT_TRUE(e.Message().starts_with("TRecordsPage.ReadRecords - Stream read error, RecNo = " +
                                          std::to_string(i) + ": page "))
          << e.Message();
      EXPECT_NE(e.Message().find("fails its checksum"), std::string::npos) << e.Message();
    }
  }
  // The records that share the damaged 512-byte page, and no others.
  EXPECT_GE(damaged, 1);
  EXPECT_LE(damaged, 13);
  EXPECT_THROW(m->GetRecord(150), Exception);
  m->DisconnectDataset(client);
  db.Close();
}

}  // namespace
}  // namespace vl
