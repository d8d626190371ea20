// Every statement that writes records (some through the dataset, some
// straight into record buffers) leaves each record with the CRC text of its
// data, so that none reads as damaged and damage to any is seen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/quor_table.h"
#include "engine/tests/record_check.h"
#include "sql/tests/query_fixture.h"

namespace vl {
namespace {

using SqlRecordWritersTest = testing::QueryFixture;

TEST_F(SqlRecordWritersTest, EveryStatementThatWritesRecordsFillsTheirText) {
  Exec("CREATE TABLE s (ID AUTOINC, NAME STRING(20), N INTEGER, NOTE MEMO)");
  Exec("CREATE TABLE t (ID AUTOINC, NAME STRING(20), N INTEGER)");
  const struct {
    const char* statement;
    const char* table;
    int32_t records;
  } cases[] = {
      {"INSERT INTO s (NAME, N, NOTE) VALUES ('a', 1, 'one')", "s", 1},
      {"INSERT INTO s (NAME, N) VALUES ('b', 2)", "s", 2},
      {"INSERT INTO s (NAME, N) VALUES ('c', 3)", "s", 3},
      {"UPDATE s SET N = N + 10 WHERE NAME <> 'a'", "s", 3},
      {"INSERT INTO t (NAME, N) SELECT NAME, N FROM s", "t", 3},
      {"INSERT INTO t (NAME, N) SELECT NAME, N + 1 FROM t", "t", 6},
      {"DELETE FROM s WHERE NAME = 'a'", "s", 2},
      {"ALTER TABLE t ADD (EXTRA INTEGER)", "t", 6},
      {"ALTER TABLE t DROP (EXTRA)", "t", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    Exec(c.statement);
    TQuorTable table;
    table.SetDatabaseName("MEMORY");
    table.SetInMemory(true);
    table.SetTableName(c.table);
    table.Open();
    EXPECT_EQ(table.DataManager()->RecordCount(), c.records);
    EXPECT_EQ(testing::RecordsWithoutCheck(*table.DataManager()), std::vector<int32_t>{});
    table.Close();
  }
}

}  // namespace
}  // namespace vl
