/*
 * Drives the database manager through a stub database client and a stub dataset client, so no
 * database component or session is involved. A test asks GetDatabaseManager for the manager that
 * fits a client, connects the client to it as a separate step, and then works on tables with the
 * manager as their file host. The cases cover who shares a manager, how folder and in-memory
 * tables reach the disk, and how a single-file store is created and joined. Disconnecting the last
 * client ends the manager, so a pointer to it must not be used after that.
 */
#include "engine/database_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/tests/memory_table_host.h"
#include "store/memory_plain_file_system.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using testing::TTestClient;

// Answers the manager's questions from plain fields. The two public flags are set directly by a
// test and must have their value before the client connects. The file mode is fixed at dfmNormal,
// the client never counts as temporary, and the password is blank until SetPassword is called.
class TTestDatabase : public TDatabaseClient {
 public:
  TTestDatabase(std::string name, std::string directory, std::string file = {})
      : name_(std::move(name)), directory_(std::move(directory)), file_(std::move(file)) {}
  const std::string& DatabaseName() const override { return name_; }
  const std::string& DatabaseFileName() const override { return file_; }
  const std::string& DirectoryPath() const override { return directory_; }
  const std::string& DatabasePassword() const override { return password_; }
  bool DatabaseReadOnly() const override { return read_only; }
  void SetDatabaseReadOnly(bool value) override { read_only = value; }
  bool DatabaseInMemory() const override { return in_memory; }
  TDatabaseFileMode DatabaseFileMode() const override { return dfmNormal; }
  bool TemporaryDatabase() const override { return false; }
  void SetPassword(std::string password) { password_ = std::move(password); }

  bool read_only = false;
  bool in_memory = false;

 private:
  std::string name_, directory_, file_, password_;
};

class DatabaseManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    // Process id and test name together keep test processes that run side by side out of each
    // other's folder. The removal below clears what an aborted run may have left under the same
    // name.
    folder_ = fs::temp_directory_path() /
              ("vl_dbm_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Table managers are obtained with a pointer to their database manager as host, so they are
    // freed first, while the host still exists. The folder goes last, when nothing should be using
    // its files.
    FreeAllDataManagers();
    FreeAllDatabaseManagers();
    fs::remove_all(folder_);
  }

  void CreateTable(TTableFileHost& host, const std::string& name) {
    TFieldDefs fields;
    fields.Add("Name", ftString, 10);
    fields.Add("Notes", ftMemo);
    TIndexDefs indexes;
    // This manager lives only for the creation; the other helpers get theirs from
    // tvGetDataManager.
    TQuorDataManager maker(name, host);
    maker.CreateTable(fields, indexes, 10, false);
  }
  // Adds n records to the table through a dataset of that kind.
  void AddRecords(TTableFileHost& host, const std::string& name, TTestClient& client, int n) {
    TQuorDataManager* m = tvGetDataManager(name, &host);
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(m->ConnectDataset(client), kTableOpened);
    for (int i = 0; i < n; ++i) {
      std::vector<uint8_t> record(static_cast<size_t>(m->RecordSize()), 0);
      // Ids continue from the current count: a table holding 2 records gives the next one id 3.
      // This stays unique only because no test deletes records.
      m->Layout().SetRecordId(record.data(), static_cast<uint32_t>(m->RecordCount() + 1));
      m->AddRecord(record.data(), -1);
      m->tvAddBLOBRecord();
    }
    m->DisconnectDataset(client);
  }
  int32_t CountRecords(TTableFileHost& host, const std::string& name) {
    TTestClient client;
    TQuorDataManager* m = tvGetDataManager(name, &host);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(m->ConnectDataset(client), kTableOpened);
    const int32_t count = m->RecordCount();
    m->DisconnectDataset(client);
    return count;
  }

  fs::path folder_;
  // Handed to the managers by reference; as a fixture member it outlives TearDown, where they are
  // freed.
  TPFSManager pfs_;
};

TEST_F(DatabaseManagerTest, DatabasesOfOneFolderShareAManager) {
  TTestDatabase a("Vault", folder_.string());
  TTestDatabase b("Other", folder_.string());
  // The directory here is no path but the first database's name in other case, so it can match
  // only once that database is connected.
  TTestDatabase alias("Third", "VAULT");
  TQuorDatabaseManager* m = GetDatabaseManager(a, pfs_);
  m->ConnectDatabase(a);
  EXPECT_EQ(GetDatabaseManager(b, pfs_), m);
  EXPECT_EQ(GetDatabaseManager(alias, pfs_), m);  // by the connected database's name
  EXPECT_EQ(m->StorageKind(), fsmFolder);

  TTestDatabase memory("Memory", "");
  memory.in_memory = true;
  try {
    m->ConnectDatabase(memory);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "TQuorDatabaseManager.ConnectDatabase - database is already open with other "
                 "in-memory mode value.");
  }
  m->DisconnectDatabase(a);  // the last one: the manager goes
  TQuorDatabaseManager* again = GetDatabaseManager(a, pfs_);
  again->ConnectDatabase(a);
  EXPECT_EQ(again->DatabaseCount(), 1);
  again->DisconnectDatabase(a);
}

TEST_F(DatabaseManagerTest, TablesOfAFolderDatabaseAreFilesInTheFolder) {
  TTestDatabase db("Vault", folder_.string());
  TQuorDatabaseManager* m = GetDatabaseManager(db, pfs_);
  m->ConnectDatabase(db);
  CreateTable(*m, "Accounts");
  TTestClient client;
  AddRecords(*m, "Accounts", client, 3);
  for (const char* ext : {".dat", ".idx", ".bif", ".bdf"}) {
    EXPECT_TRUE(fs::exists(folder_ / (std::string("Accounts") + ext))) << ext;
  }
  EXPECT_EQ(m->GetTableNames(), std::vector<std::string>{"Accounts"});
  EXPECT_EQ(CountRecords(*m, "Accounts"), 3);
  // Done after the last use of the table, which loses its index file here.
  EXPECT_TRUE(m->RenameTableFile("Accounts.idx", "Old.idx", 0));
  EXPECT_TRUE(m->TableFileExists("Old.idx", 0));
  EXPECT_TRUE(m->DeleteTableFile("Old.idx", 0));
  m->DisconnectDatabase(db);
}

TEST_F(DatabaseManagerTest, MemoryTableStartsAsACopyAndIsSavedWhole) {
  TTestDatabase db("Vault", folder_.string());
  TQuorDatabaseManager* m = GetDatabaseManager(db, pfs_);
  m->ConnectDatabase(db);
  CreateTable(*m, "T");
  TTestClient disk;
  AddRecords(*m, "T", disk, 2);

  TTestClient memory;
  // Must be set before ConnectDataset, which then opens the table in memory instead of on the
  // folder's files.
  memory.in_memory = true;
  TQuorDataManager* table = tvGetDataManager("T", m);
  ASSERT_EQ(table->ConnectDataset(memory), kTableOpened);
  EXPECT_EQ(table->RecordCount(), 2);  // copied from the folder
  std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()), 0);
  table->Layout().SetRecordId(record.data(), 3);
  table->AddRecord(record.data(), -1);
  table->tvAddBLOBRecord();
  table->FlushBuffers();
  const auto dat = folder_ / "T.dat";
  const auto on_disk = fs::file_size(dat);
  // Three records in memory, yet the file still has the header plus two: FlushBuffers does not
  // reach the folder. Only SaveTableToDisk below makes it grow by one record size.
  EXPECT_EQ(on_disk, static_cast<uintmax_t>(table->HeaderSize() + 2 * table->RecordSize()));
  table->SaveTableToDisk();
  EXPECT_EQ(fs::file_size(dat), on_disk + static_cast<uintmax_t>(table->RecordSize()));
  EXPECT_FALSE(fs::exists(folder_ / "T.dat.$sv"));
  table->DisconnectDataset(memory);
  EXPECT_EQ(CountRecords(*m, "T"), 3);

  // Nothing in memory to save: reported, the folder's file left alone.
  EXPECT_THROW(m->CopyTableFileToDisk("Absent.dat"), Exception);
  EXPECT_FALSE(fs::exists(folder_ / "Absent.dat"));
  m->DisconnectDatabase(db);
}

TEST_F(DatabaseManagerTest, CreatingADatabaseFileInAMissingFolderFails) {
  const std::string file = (folder_ / "missing" / "vault.qdb").string();
  TTestDatabase db("Vault", "", file);
  // Getting the manager succeeds although the folder is missing; the failure comes only with
  // CreateDatabase.
  TQuorDatabaseManager* m = GetDatabaseManager(db, pfs_);
  EXPECT_TRUE(m->IsSingleFile());
  try {
    m->CreateDatabase();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "TQuorDatabaseManager.CreateDatabase - Cannot create database file \"" + file +
                  "\" as the directory \"" + (folder_ / "missing").string() +
                  "\" does not exist");
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(m->Exists());
}

// Single-file stores made in memory, each keeping the password it was made
// with.
class TFakeStoreFactory : public TSingleFileStoreFactory {
 public:
  // Creating records the password, replacing an earlier one for that name, and puts a small real
  // file on disk. Opening compares with the record, so an unknown file and a wrong password fail
  // alike. Every successful call returns a new store object.
  std::unique_ptr<TAbstractPlainFileSystem> MakeStore(const std::string& file_name,
                                                      const std::string& password,
                                                      TDatabaseFileMode, bool, bool,
                                                      bool create_new) override {
    if (create_new) {
      passwords_[file_name] = password;
      std::ofstream(file_name) << "store";
    }
    const auto it = passwords_.find(file_name);
    if (it == passwords_.end() || it->second != password) throw Exception("wrong password");
    return std::make_unique<TMemoryPlainFileSystem>(file_name, fsmSingleFile);
  }

 private:
  std::map<std::string, std::string> passwords_;
};

TEST_F(DatabaseManagerTest, ASecondComponentOfAnOpenStoreMustKnowItsPassword) {
  // This local is destroyed before TearDown runs, so the test must disconnect both databases
  // itself to end the manager first.
  TPFSManager pfs(std::make_unique<TFakeStoreFactory>());
  const std::string file = (folder_ / "vault.qdb").string();
  TTestDatabase first("QDB", "", file), intruder("QDB2", "", file), friend_of("QDB3", "", file);
  first.SetPassword("right");
  intruder.SetPassword("wrong");
  friend_of.SetPassword("right");
  TQuorDatabaseManager* m = GetDatabaseManager(first, pfs);
  m->ConnectDatabase(first);  // no store yet: connected without one
  m->CreateDatabase();
  ASSERT_NE(m->GetFileSystem(0), nullptr);
  // The lookup goes by file and hands out the manager whatever the password; the refusal comes
  // from ConnectDatabase, and the count of 1 shows that a refused client is not registered.
  ASSERT_EQ(GetDatabaseManager(intruder, pfs), m);
  EXPECT_THROW(m->ConnectDatabase(intruder), Exception);
  EXPECT_EQ(m->DatabaseCount(), 1);
  m->ConnectDatabase(friend_of);
  EXPECT_EQ(m->DatabaseCount(), 2);
  m->DisconnectDatabase(friend_of);
  m->DisconnectDatabase(first);
}

}  // namespace
}  // namespace vl
