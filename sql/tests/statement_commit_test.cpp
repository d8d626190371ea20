// A statement on a database file is one commit of that file: what it
// changes, its tables' index files included, is written and synced before
// the statement returns, and nothing of it afterwards (freeing the
// statements, closing the query); a statement that changes nothing commits
// nothing. The fault seam counts the file system calls under the test's
// folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "base/collation.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "platform/io_faults/io_faults.h"
#include "sql/quor_query.h"
#include "sql/script_processor.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
namespace io = vl::io_faults;

// A commit under the store's rollback journal syncs the journal, then the
// store, then the journal's invalidation (the commit point).
constexpr int64_t kSyncsPerCommit = 3;

struct StatementCase {
  const char* name;
  const char* sql;
  int64_t commits;
};

void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.sql; }

// Every file of the folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// A database file with table t (ID autoincrement, K integer indexed, A
// string(10)), rows K = 1, 2, 3, opened through a database component.
class StatementCommitTest : public ::testing::TestWithParam<StatementCase> {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    database_.SetDatabaseName("SC");
    database_.SetDatabaseFileName(dir_ / "vault.qdb");
    database_.SetPassword("pw");
    database_.Open();
    Exec("CREATE TABLE t (ID AUTOINC, K INTEGER, A STRING(10), PRIMARY KEY (ID))");
    Exec("CREATE INDEX ByK ON t (K)");
    Exec("INSERT INTO t (K, A) VALUES (1, 'x')");
    Exec("INSERT INTO t (K, A) VALUES (2, 'y')");
    Exec("INSERT INTO t (K, A) VALUES (3, 'z')");
  }
  void TearDown() override {
    io::Disarm();
    database_.Close();
    ShutDownTableEngine();
  }

  static void Exec(const std::string& sql) {
    TQuorQuery query;
    query.SetDatabaseName("SC");
    query.SetSQL(sql);
    query.ExecSQL();
  }

  faults::TTempDir dir_;
  TQuorDatabase database_;
};

TEST_P(StatementCommitTest, CommitsOnceAndWritesNothingAfterIt) {
  const StatementCase& c = GetParam();
  TQuorQuery query;
  query.SetDatabaseName("SC");
  auto processor = std::make_unique<TSQLScriptProcessor>(c.sql);
  io::Arm({dir_.Path(), 0, 0, true, false, io::kSync});
  processor->Execute(query);
  EXPECT_EQ(io::Steps(), c.commits * kSyncsPerCommit) << c.sql;

  // Freeing the statements (their tables, a result table) writes nothing.
  const std::map<std::string, std::string> committed = FolderBytes(dir_.Path());
  io::Arm({dir_.Path(), 0, 0, true, false, io::kAll});
  processor.reset();
  EXPECT_EQ(io::Steps(), 0) << c.sql;
  io::Disarm();
  EXPECT_TRUE(FolderBytes(dir_.Path()) == committed) << c.sql;
}

// A statement stopped by an engine error (here a key violation as its
// second row is posted) keeps the rows it changed before it, as it always
// has: they reach the file with a later commit and survive a close and
// reopen.
TEST_F(StatementCommitTest, AStatementStoppedByAKeyViolationKeepsTheRowsBeforeIt) {
  Exec("CREATE UNIQUE INDEX UniqueK ON t (K)");
  EXPECT_THROW(Exec("UPDATE t SET K = 50, A = 'q'"), std::exception);
  database_.Close();
  database_.SetPassword("pw");
  database_.Open();
  TQuorQuery query;
  query.SetDatabaseName("SC");
  query.SetSQL("SELECT K, A FROM t WHERE A = 'q'");
  query.Open();
  int rows = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    EXPECT_EQ(query.Fields()[0].AsInteger(), 50);
    ++rows;
  }
  EXPECT_EQ(rows, 1);
  query.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Statements, StatementCommitTest,
    ::testing::Values(
        StatementCase{"Insert", "INSERT INTO t (K, A) VALUES (4, 'w')", 1},
        StatementCase{"Update", "UPDATE t SET A = 'v' WHERE K = 2", 1},
        StatementCase{"UpdateOfTheKey", "UPDATE t SET K = 20 WHERE K = 2", 1},
        StatementCase{"Delete", "DELETE FROM t WHERE K = 3", 1},
        StatementCase{"InsertSelect", "INSERT INTO t (K, A) SELECT K + 10, A FROM t WHERE K = 1",
                      1},
        StatementCase{"SelectIntoStoredTable", "SELECT K, A INTO c FROM t", 1},
        StatementCase{"Select", "SELECT K, A FROM t WHERE K = 2", 0},
        StatementCase{"UpdateThenDelete",
                      "UPDATE t SET A = 'v' WHERE K = 1; DELETE FROM t WHERE K = 2", 2}),
    [](const ::testing::TestParamInfo<StatementCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vl
