// An ORDER BY query that is open while a command on its table is discarded
// keeps its own order over the table's last commit and the changes made
// after the discard, also when another ORDER BY query opens after the
// discard. (Such a query orders through an index made for it that is
// never stored; the discard reads the table again from its files.)
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/collation.h"
#include "engine/command_scope.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/database_manager.h"
#include "engine/engine_state.h"
#include "sql/quor_query.h"
#include "store/plain_file_system.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

struct DiscardCase {
  const char* name;
  // The statement of the discarded command.
  const char* statement;
  // An ORDER BY query on the same table opens after the discard.
  bool query_after;
};

void PrintTo(const DiscardCase& c, std::ostream* os) { *os << c.statement; }

// Table t (K, N integers) of rows K = 1 .. 8 with distinct N, in a
// database file.
class DiscardedCommandQueryTest : public ::testing::TestWithParam<DiscardCase> {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    database_.SetDatabaseName("DQ");
    database_.SetDatabaseFileName(dir_ / "vault.qdb");
    database_.Open();
    Exec("CREATE TABLE t (K INTEGER, N INTEGER)");
    for (int k = 1; k <= 8; ++k) {
      Exec("INSERT INTO t (K, N) VALUES (" + std::to_string(k) + ", " +
           std::to_string(k * 3 % 11) + ")");
    }
  }
  void TearDown() override {
    database_.Close();
    ShutDownTableEngine();
  }

  static void Exec(const std::string& sql) {
    TQuorQuery query;
    query.SetDatabaseName("DQ");
    query.SetSQL(sql);
    query.ExecSQL();
  }
  static std::unique_ptr<TQuorQuery> Open(const std::string& sql) {
    auto query = std::make_unique<TQuorQuery>();
    query->SetDatabaseName("DQ");
    query->SetSQL(sql);
    query->Open();
    return query;
  }
  // The rows as "K:N" in the query's order.
  static std::vector<std::string> Rows(TQuorQuery& query) {
    std::vector<std::string> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      rows.push_back(query.FieldByName("K").AsString() + ":" + query.FieldByName("N").AsString());
    }
    return rows;
  }

  faults::TTempDir dir_{faults::MemoryBackedBase()};
  TQuorDatabase database_;
};

TEST_P(DiscardedCommandQueryTest, AnOpenQueryKeepsItsOrderOverTheLastCommitAndLaterChanges) {
  const DiscardCase& c = GetParam();
  std::unique_ptr<TQuorQuery> query = Open("SELECT K, N FROM t ORDER BY N DESC");
  // A change committed while the query holds the table open: the
  // discarded command's change then stays in memory, and the store usable.
  Exec("UPDATE t SET N = 11 WHERE K = 8");
  {
    TCommandScope command;
    Exec(c.statement);
    // Left without Commit: the command failed.
  }
  DiscardDataManagerChanges(*database_.Manager());
  ASSERT_FALSE(database_.Manager()->GetFileSystem(kFileStoreDisk)->NeedsReopen())
      << "the command wrote to the store before the discard";
  std::unique_ptr<TQuorQuery> other;
  if (c.query_after) {
    other = Open("SELECT K, N FROM t ORDER BY K DESC");
    EXPECT_EQ(Rows(*other), (std::vector<std::string>{"8:11", "7:10", "6:7", "5:4", "4:1",
                                                      "3:9", "2:6", "1:3"}));
  }
  Exec("UPDATE t SET N = 20 WHERE K = 2");

  const std::vector<std::string> expected{"2:20", "8:11", "7:10", "3:9",
                                          "6:7",  "5:4",  "1:3",  "4:1"};
  EXPECT_EQ(Rows(*query), expected) << "navigated";
  query->Refresh();
  EXPECT_EQ(Rows(*query), expected) << "after Refresh";
  EXPECT_EQ(Rows(*Open("SELECT K, N FROM t ORDER BY N DESC")), expected) << "opened again";
}

INSTANTIATE_TEST_SUITE_P(
    Discards, DiscardedCommandQueryTest,
    ::testing::Values(DiscardCase{"Edit", "UPDATE t SET N = 0 WHERE K = 3", false},
                      DiscardCase{"Append", "INSERT INTO t (K, N) VALUES (9, 50)", false},
                      DiscardCase{"Delete", "DELETE FROM t WHERE K = 5", false},
                      DiscardCase{"EditThenAnotherQuery", "UPDATE t SET N = 0 WHERE K = 3", true},
                      DiscardCase{"AppendThenAnotherQuery", "INSERT INTO t (K, N) VALUES (9, 50)",
                                  true},
                      DiscardCase{"DeleteThenAnotherQuery", "DELETE FROM t WHERE K = 5", true}),
    [](const ::testing::TestParamInfo<DiscardCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
