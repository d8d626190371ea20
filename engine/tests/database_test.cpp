/*
 * Tests how TQuorDatabase components connect, share a manager and fail to connect. Components that
 * name the same folder or the same in-memory database end up with one manager, which counts them
 * and shows each the other's tables. Two components of one name need two sessions, so the sharing
 * tests put the second component in a session of its own. Failed opens must leave the component
 * disconnected.
 */
#include "engine/database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/collation.h"
#include "base/tbl_exception.h"
#include "engine/data_manager.h"
#include "engine/engine_state.h"
#include "engine/session.h"
#include "engine/tests/memory_table_host.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    folder_ = fs::temp_directory_path() /
              ("vl_db_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    ShutDownTableEngine();
    fs::remove_all(folder_);
  }

  // Creates a table with one text field straight through a data manager on the given host, so the
  // sharing tests need no dataset.
  static void CreateTable(TTableFileHost& host, const std::string& name) {
    TFieldDefs fields;
    fields.Add("Name", ftString, 10);
    TIndexDefs indexes;
    TQuorDataManager maker(name, host);
    maker.CreateTable(fields, indexes, 10, false);
  }

  fs::path folder_;
};

TEST_F(DatabaseTest, ComponentsOfOneFolderShareOneManager) {
  // One session allows one database of a name.
  TQuorSession other("Other");
  // The session is declared before b, so it is destroyed after the component that points to it.
  TQuorDatabase a, b(&other);
  a.SetDatabaseName(folder_.string());
  b.SetDatabaseName(folder_.string());
  a.Open();
  b.Open();
  ASSERT_TRUE(a.Connected());
  EXPECT_EQ(a.Manager(), b.Manager());
  EXPECT_EQ(a.Manager()->DatabaseCount(), 2);
  EXPECT_TRUE(a.Exists());
  CreateTable(*a.Manager(), "Accounts");
  EXPECT_EQ(b.Manager()->GetTableNames(), std::vector<std::string>{"Accounts"});
  // The name is locked while the component is connected.
  EXPECT_THROW(a.SetDatabaseName("other"), QTblException);
  // Closing one component only lowers the count from 2 to 1; the manager lives on for b.
  a.Close();
  EXPECT_FALSE(a.Connected());
  EXPECT_EQ(b.Manager()->DatabaseCount(), 1);
  b.Close();
}

TEST_F(DatabaseTest, MemoryDatabasesShareTheirTables) {
  TQuorSession other("Other");
  TQuorDatabase a, b(&other);
  // The two names differ in case only and must still lead to one manager.
  a.SetDatabaseName("MEMORY");
  b.SetDatabaseName("memory");
  a.SetInMemory(true);
  b.SetInMemory(true);
  a.Open();
  b.Open();
  ASSERT_EQ(a.Manager(), b.Manager());
  EXPECT_EQ(a.Manager()->StorageKind(), fsmMemory);
  CreateTable(*a.Manager(), "T");
  EXPECT_TRUE(b.Manager()->TableFileExists("T.dat", 0));
  // The table exists for both components, yet nothing was written to disk.
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(DatabaseTest, OpenRefusesWhatItCannotReach) {
  TQuorDatabase unnamed;
  try {
    unnamed.Open();
    // FAIL returns from the test rather than throwing, so an open that wrongly succeeds is not
    // mistaken for the expected exception.
    FAIL();
  } catch (const QTblException& e) {
    EXPECT_EQ(e.NativeError(), 1081);
  }

  TQuorDatabase missing;
  const std::string path = (folder_ / "gone").string();
  missing.SetDatabaseName(path);
  try {
    missing.Open();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "TQuorDatabase.Open - Directory \"" + path + "\" doesn't exist.");
  }
  EXPECT_FALSE(missing.Connected());

  // A database file that cannot be created leaves the component
  // disconnected and no file behind.
  TQuorDatabase file;
  file.SetDatabaseName("QDB");
  // The parent folder "nowhere" is never created, so creating the file inside it has to fail.
  const std::string vault = (folder_ / "nowhere" / "vault.qdb").string();
  file.SetDatabaseFileName(vault);
  EXPECT_THROW(file.Open(), Exception);
  EXPECT_FALSE(file.Connected());
  EXPECT_FALSE(fs::exists(vault));
  EXPECT_THROW(file.CreateDatabaseFile(""), Exception);
}

}  // namespace
}  // namespace vl
