// SQL changes on the Accounts workload through the query component, beside
// SQLite in the same run: UPDATE of one field on 10% of the rows chosen by
// Date_Joined, DELETE of another 10%, INSERT ... SELECT of every row into an
// empty table of the same layout and indexes, and CREATE INDEX on Login_ID.
// Each statement runs on a fresh copy of the data: the engine's encrypted
// database file with its changes flushed to the file (the database closed)
// inside the timing, SQLite in autocommit with its default settings but a
// page cache that holds the whole database, as the engine's record cache
// does (and the engine's collation registered, which its indexes name). Prints ms for
// each side by the clock and in CPU time (the process's user and system
// time, steadier on a shared machine), the ratios engine/SQLite and the rows
// each side changed; with --repeat N each statement runs N times on each
// side, in turns, and the medians are printed.
//
// Usage: sql_change_bench [--records N] [--folder PATH] [--only WORD]
//                         [--repeat N]
//        (default: 100000 records in the temporary folder, one run; --only
//        runs the statements whose caption holds WORD, e.g. UPDATE, for
//        profiling)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/sql_accounts.h"

namespace vl::bench {
namespace {

namespace fs = std::filesystem;

struct Change {
  std::string what;
  // Run on the fresh copy before the timing (the empty target table).
  std::string engine_setup, sqlite_setup;
  std::string engine_sql, sqlite_sql;
  // A count read back after the timing, from the reopened file (the same
  // text on both sides): shows that the change reached the file.
  std::string check_sql;
};

// [Password]: the name is also a word of the engine's SQL.
constexpr const char* kColumns =
    "Category, Account_Type, Account_Name, Login_ID, [Password], URL, Notes, "
    "Date_Joined, "
    "Last_Edit_Date";

// The engine: the setup script, then the timed statement and
// the close that writes the changes to the file.
struct Timing {
  double ms = 0;
  double cpu_ms = 0;
};

Timing RunEngine(const fs::path& master, const fs::path& work, const Change& c, int32_t& rows,
                 int64_t& check) {
  fs::remove_all(work);
  fs::copy(master, work, fs::copy_options::recursive);
  TQuorDatabase database;
  database.SetDatabaseName(kSqlDatabase);
  database.SetDatabaseFileName((work / "accounts.qdb").string());
  database.SetPassword(kSqlFilePassword);
  database.Open();
  if (!c.engine_setup.empty()) EngineExec(c.engine_setup);
  Stopwatch watch;
  CpuStopwatch cpu;
  rows = EngineExec(c.engine_sql);
  database.Close();
  const Timing timing{watch.Lap(), cpu.Lap()};
  if (!c.check_sql.empty()) {
    database.SetPassword(kSqlFilePassword);  // closing forgot it
    database.Open();
    check = EngineCount(c.check_sql);
    database.Close();
  }
  fs::remove_all(work);
  return timing;
}

Timing RunSqlite(const fs::path& master, const fs::path& work, const Change& c, int& rows,
                 int64_t& check) {
  fs::remove(work);
  fs::copy_file(master, work);
  sqlite3* db = nullptr;
  Check(sqlite3_open(work.string().c_str(), &db), db, "open");
  Check(sqlite3_create_collation(db, "VLCI", SQLITE_UTF8, nullptr, EngineCollation), db,
        "collation");
  // The default 2 MB cache would make SQLite re-read its pages where the
  // engine keeps the whole table in memory: 4 GiB is a bound, not an
  // allocation.
  Exec(db, "PRAGMA cache_size = -4194304");
  if (!c.sqlite_setup.empty()) Exec(db, c.sqlite_setup);
  Stopwatch watch;
  CpuStopwatch cpu;
  Exec(db, c.sqlite_sql);
  rows = sqlite3_changes(db);
  sqlite3_close(db);
  const Timing timing{watch.Lap(), cpu.Lap()};
  if (!c.check_sql.empty()) {
    Check(sqlite3_open(work.string().c_str(), &db), db, "open");
    check = SqliteCount(db, c.check_sql);
    sqlite3_close(db);
  }
  fs::remove(work);
  return timing;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Run(int argc, char** argv) {
  InitCollation("en_US");
  const int records = RecordsArgument(argc, argv);
  const fs::path folder = Argument(argc, argv, "--folder",
                                   (fs::temp_directory_path() / "vl_sql_change_bench").string());
  const std::string only = Argument(argc, argv, "--only", "");
  const int repeat = std::max(1, std::atoi(Argument(argc, argv, "--repeat", "1").c_str()));
  const std::vector<Account> accounts = MakeAccounts(records);
  MakeEngineAccounts(folder / "engine", accounts);
  MakeSqliteAccounts((folder / "accounts.sqlite").string(), accounts);

  // Date_Joined spans 3,000 days: 300 of them hold about 10% of the rows.
  auto engine_days = [](int from) {
    return "Date_Joined >= '" + EngineDay(from) + "' AND Date_Joined < '" + EngineDay(from + 300) +
           "'";
  };
  auto sqlite_days = [](int from) {
    return "Date_Joined >= " + std::to_string(from) + " AND Date_Joined < " +
           std::to_string(from + 300);
  };
  const std::string columns = kColumns;
  const std::vector<Change> changes = {
      {"UPDATE one field of 10%", "", "",
       "UPDATE Accounts SET Login_ID = 'changed@mail.test' WHERE " + engine_days(45500),
       "UPDATE Accounts SET Login_ID = 'changed@mail.test' WHERE " + sqlite_days(45500),
       "SELECT COUNT(*) FROM Accounts WHERE Login_ID = 'changed@mail.test'"},
      {"DELETE 10%", "", "", "DELETE FROM Accounts WHERE " + engine_days(46500),
       "DELETE FROM Accounts WHERE " + sqlite_days(46500), "SELECT COUNT(*) FROM Accounts"},
      {"INSERT ... SELECT all rows",
       "CREATE TABLE Copy (Category VARCHAR(20), Account_Type VARCHAR(30), "
       "Account_Name VARCHAR(30), Login_ID VARCHAR(30), [Password] "
       "VARCHAR(30), URL MEMO, "
       "Notes MEMO, Date_Joined DATETIME, Last_Edit_Date DATETIME, RecNo "
       "AUTOINC); "
       "CREATE INDEX CopyName ON Copy (Account_Name NOCASE); "
       "CREATE INDEX CopyCategory ON Copy (Category NOCASE, Account_Name "
       "NOCASE); "
       "CREATE INDEX CopyType ON Copy (Account_Type NOCASE, Account_Name "
       "NOCASE); "
       "CREATE INDEX CopyNameCase ON Copy (Account_Name CASE); "
       "CREATE INDEX CopyJoined ON Copy (Date_Joined)",
       "CREATE TABLE Copy (RecNo INTEGER PRIMARY KEY, Category VARCHAR(20), "
       "Account_Type VARCHAR(30), Account_Name VARCHAR(30), Login_ID "
       "VARCHAR(30), "
       "[Password] VARCHAR(30), URL TEXT, Notes TEXT, Date_Joined REAL, "
       "Last_Edit_Date REAL); "
       "CREATE INDEX CopyName ON Copy (Account_Name COLLATE VLCI); "
       "CREATE INDEX CopyCategory ON Copy (Category COLLATE VLCI, Account_Name "
       "COLLATE VLCI); "
       "CREATE INDEX CopyType ON Copy (Account_Type COLLATE VLCI, Account_Name "
       "COLLATE VLCI); "
       "CREATE INDEX CopyNameCase ON Copy (Account_Name); "
       "CREATE INDEX CopyJoined ON Copy (Date_Joined)",
       "INSERT INTO Copy (" + columns + ") SELECT " + columns + " FROM Accounts",
       "INSERT INTO Copy (" + columns + ") SELECT " + columns + " FROM Accounts",
       "SELECT COUNT(*) FROM Copy"},
      {"CREATE INDEX on Login_ID", "", "", "CREATE INDEX ByLogin ON Accounts (Login_ID)",
       "CREATE INDEX ByLogin ON Accounts (Login_ID)", ""},
  };

  // "changed": each side's count of changed rows (-1: none given); "count":
  // the check count read back from each side's file. Times are medians over
  // the runs.
  std::printf("%d records, %d run(s) each\n%-28s %10s %10s %7s %9s %9s %7s %8s %8s %8s %8s\n",
              records, repeat, "statement", "engine ms", "SQLite ms", "ratio", "eng cpu",
              "SQL cpu", "cpu rt", "changed", "changed", "count", "count");
  std::vector<std::string> ratios;
  bool mismatch = false;
  for (const Change& c : changes) {
    if (!only.empty() && c.what.find(only) == std::string::npos) continue;
    int32_t engine_rows = 0;
    int sqlite_rows = 0;
    int64_t engine_check = -1, sqlite_check = -1;
    std::vector<double> engine_ms, sqlite_ms, engine_cpu, sqlite_cpu;
    for (int run = 0; run < repeat; ++run) {
      const Timing engine =
          RunEngine(folder / "engine", folder / "engine-work", c, engine_rows, engine_check);
      const Timing sqlite = RunSqlite(folder / "accounts.sqlite", folder / "work.sqlite", c,
                                      sqlite_rows, sqlite_check);
      engine_ms.push_back(engine.ms);
      engine_cpu.push_back(engine.cpu_ms);
      sqlite_ms.push_back(sqlite.ms);
      sqlite_cpu.push_back(sqlite.cpu_ms);
    }
    const double engine = Median(engine_ms), sqlite = Median(sqlite_ms);
    const double cpu = Median(engine_cpu), sqlite_c = Median(sqlite_cpu);
    std::printf("%-28s %10.3f %10.3f %7.2f %9.1f %9.1f %7.2f %8d %8d %8lld %8lld\n",
                c.what.c_str(), engine, sqlite, sqlite > 0 ? engine / sqlite : 0.0, cpu,
                sqlite_c, sqlite_c > 0 ? cpu / sqlite_c : 0.0, engine_rows, sqlite_rows,
                static_cast<long long>(engine_check), static_cast<long long>(sqlite_check));
    ratios.push_back("ratio " + c.what.substr(0, c.what.find(' ')) + " sqlite " +
                     std::to_string(sqlite > 0 ? engine / sqlite : 0.0));
    // CREATE INDEX changes no row (SQLite's count is then a leftover).
    const bool counts_rows = engine_rows >= 0 && c.what.rfind("CREATE", 0) != 0;
    if ((counts_rows && engine_rows != sqlite_rows) || engine_check != sqlite_check) {
      mismatch = true;
    }
  }
  for (const std::string& line : ratios) std::printf("%s\n", line.c_str());
  if (mismatch) {
    std::fprintf(stderr, "the two sides changed or counted different rows\n");
    return 1;
  }
  fs::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) { return vl::bench::Run(argc, argv); }
