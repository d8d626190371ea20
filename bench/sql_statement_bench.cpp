// One SQL statement, one commit: on the Accounts workload, 1,000 single-row
// INSERT statements and then 1,000 single-row UPDATE statements of the rows
// just inserted, found by their Account_Name (an indexed key, unique among
// them), each statement run on its own and committed (synced) before the
// next starts. The engine runs each through a query component on its
// encrypted database file, kept open; SQLite in autocommit with
// synchronous=FULL and the benches' equal settings (a cache that holds the
// database, the file locked for the connection's life, the engine's
// collation for the case-insensitive indexes), each statement's text
// prepared anew as the engine parses it anew. Prints both sides' times, the
// rows each side changed and read back from its file, and the lines "ratio
// statement_insert sqlite VALUE" and "ratio statement_update sqlite VALUE"
// (engine time / SQLite time); fails when the two sides' counts differ.
//
// The engine's table is held open by a dataset during the statements, as
// the program holds its tables; with --closed nothing holds it, and each
// statement opens the table (loading its indexes, and for an INSERT its
// whole BLOB directory) and closes it again.
//
// Run it on a disk folder: on a memory file system a sync costs nothing.
//
// Usage: sql_statement_bench [--records N] [--statements N] [--folder PATH]
//                            [--closed]
//        (default: 100000 records, 1000 statements of each kind, in the
//        temporary folder)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/sql_accounts.h"
#include "engine/quor_table.h"

namespace vl::bench {
namespace {

namespace fs = std::filesystem;

// The same statement texts on both sides ([Password] is also a word of the
// engine's SQL; SQLite reads the brackets as quoting).
std::string InsertSql(int i) {
  return "INSERT INTO Accounts (Category, Account_Type, Account_Name, Login_ID, [Password], "
         "URL, Notes) VALUES ('Category 9', 'Type 99', 'Statement row " +
         std::to_string(i) + "', 'row" + std::to_string(i) + "@mail.test', 'pw" +
         std::to_string(i) + "', 'https://www.row.test/login', 'Added by one statement')";
}

std::string UpdateSql(int i) {
  return "UPDATE Accounts SET Login_ID = 'changed@mail.test' WHERE Account_Name = "
         "'Statement row " +
         std::to_string(i) + "'";
}

constexpr const char* kCountAll = "SELECT COUNT(*) FROM Accounts";
constexpr const char* kCountChanged =
    "SELECT COUNT(*) FROM Accounts WHERE Login_ID = 'changed@mail.test'";

bool Flag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == name) return true;
  return false;
}

struct Side {
  double insert_ms = 0, update_ms = 0;
  double insert_cpu = 0, update_cpu = 0;
  int64_t inserted = 0, updated = 0;  // rows the statements reported
  int64_t rows = -1, changed = -1;    // read back from the reopened file
};

// Runs statement(i) for i in [0, count), timed as a whole.
void TimeStatements(int count, const std::function<int64_t(int)>& statement, double& ms,
                    double& cpu_ms, int64_t& rows) {
  Stopwatch watch;
  CpuStopwatch cpu;
  for (int i = 0; i < count; ++i) rows += statement(i);
  ms = watch.Lap();
  cpu_ms = cpu.Lap();
}

Side RunEngine(const fs::path& folder, const std::vector<Account>& accounts, int count,
               bool keep_open) {
  MakeEngineAccounts(folder, accounts);
  Side side;
  TQuorDatabase database;
  database.SetDatabaseName(kSqlDatabase);
  database.SetDatabaseFileName((folder / "accounts.qdb").string());
  database.SetPassword(kSqlFilePassword);
  database.Open();
  // The program keeps its table open in a dataset, which holds the table in
  // memory between statements as SQLite's cache holds its pages; without
  // one, every statement opens the table and loads it anew.
  std::unique_ptr<TQuorTable> open_table;
  if (keep_open) {
    open_table = std::make_unique<TQuorTable>();
    open_table->SetDatabaseName(kSqlDatabase);
    open_table->SetTableName("Accounts");
    open_table->Open();
  }
  TimeStatements(
      count,
      [](int i) {
        // The query reports no count for INSERT ... VALUES: a statement that
        // returns has added its row (the read-back count checks them all).
        EngineExec(InsertSql(i));
        return int64_t{1};
      },
      side.insert_ms, side.insert_cpu, side.inserted);
  TimeStatements(
      count, [](int i) { return EngineExec(UpdateSql(i)); }, side.update_ms, side.update_cpu,
      side.updated);
  open_table.reset();
  database.Close();
  database.SetPassword(kSqlFilePassword);  // closing forgot it
  database.Open();
  side.rows = EngineCount(kCountAll);
  side.changed = EngineCount(kCountChanged);
  database.Close();
  return side;
}

Side RunSqlite(const fs::path& path, const std::vector<Account>& accounts, int count) {
  MakeSqliteAccounts(path.string(), accounts);
  Side side;
  sqlite3* db = OpenSqlite(path.string(), "");
  Exec(db, "PRAGMA synchronous = FULL");
  const auto run = [db](const std::string& sql) -> int64_t {
    Exec(db, sql);
    return sqlite3_changes(db);
  };
  TimeStatements(
      count, [&](int i) { return run(InsertSql(i)); }, side.insert_ms, side.insert_cpu,
      side.inserted);
  TimeStatements(
      count, [&](int i) { return run(UpdateSql(i)); }, side.update_ms, side.update_cpu,
      side.updated);
  sqlite3_close(db);
  db = OpenSqlite(path.string(), "");
  side.rows = SqliteCount(db, kCountAll);
  side.changed = SqliteCount(db, kCountChanged);
  sqlite3_close(db);
  return side;
}

int Run(int argc, char** argv) {
  InitCollation("en_US");
  const int records = RecordsArgument(argc, argv);
  const int count = std::max(1, std::atoi(Argument(argc, argv, "--statements", "1000").c_str()));
  const fs::path folder = Argument(argc, argv, "--folder",
                                   (fs::temp_directory_path() / "vl_sql_statement_bench").string());
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::vector<Account> accounts = MakeAccounts(records);
  const bool keep_open = !Flag(argc, argv, "--closed");
  const Side engine = RunEngine(folder / "engine", accounts, count, keep_open);
  const Side sqlite = RunSqlite(folder / "accounts.sqlite", accounts, count);

  std::printf("%d records, %d statements of each kind, each its own commit; engine table %s\n",
              records, count,
              keep_open ? "open in a dataset" : "opened by each statement");
  std::printf("%-10s %10s %10s %7s %9s %9s %9s %9s\n", "statement", "engine ms", "SQLite ms",
              "ratio", "eng cpu", "SQL cpu", "eng rows", "SQL rows");
  const auto line = [](const char* what, double e, double s, double ec, double sc, int64_t er,
                       int64_t sr) {
    std::printf("%-10s %10.1f %10.1f %7.2f %9.1f %9.1f %9lld %9lld\n", what, e, s,
                s > 0 ? e / s : 0.0, ec, sc, static_cast<long long>(er),
                static_cast<long long>(sr));
  };
  line("INSERT", engine.insert_ms, sqlite.insert_ms, engine.insert_cpu, sqlite.insert_cpu,
       engine.inserted, sqlite.inserted);
  line("UPDATE", engine.update_ms, sqlite.update_ms, engine.update_cpu, sqlite.update_cpu,
       engine.updated, sqlite.updated);
  std::printf("read back: rows engine %lld, sqlite %lld; changed engine %lld, sqlite %lld\n",
              static_cast<long long>(engine.rows), static_cast<long long>(sqlite.rows),
              static_cast<long long>(engine.changed), static_cast<long long>(sqlite.changed));
  std::printf("ratio statement_insert sqlite %.2f\n",
              sqlite.insert_ms > 0 ? engine.insert_ms / sqlite.insert_ms : 0.0);
  std::printf("ratio statement_update sqlite %.2f\n",
              sqlite.update_ms > 0 ? engine.update_ms / sqlite.update_ms : 0.0);
  if (engine.inserted != sqlite.inserted || engine.updated != sqlite.updated ||
      engine.rows != sqlite.rows || engine.changed != sqlite.changed ||
      engine.inserted != count || engine.updated != count) {
    std::fprintf(stderr, "sql_statement_bench: the two sides changed or counted different rows\n");
    return 1;
  }
  fs::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) { return vl::bench::Run(argc, argv); }
