// SQL queries on the Accounts workload through the query component, beside
// SQLite on the same rows and indexes in the same run: the engine on an
// encrypted database file, SQLite with a page cache that holds the database,
// the engine's collation registered and case_sensitive_like on, both warm.
// Each query runs from its SQL text to its last row (every field read as
// text); the figure is the median of the repeats. Prints ms for each side,
// the ratio engine/SQLite, and the rows each side returned.
//
// Usage: sql_query_bench [--records N] [--folder PATH]
//        (default: 100000 records in the temporary folder)
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/sql_accounts.h"

namespace vl::bench {
namespace {

constexpr int kRepeats = 5;
// The equality look-ups stop early past this time (ms) on either side.
constexpr double kLookupBudget = 20000;

struct Query {
  std::string what, engine_sql, sqlite_sql;
};

struct Timed {
  double ms = 0;
  int64_t rows = 0;
};

Timed Repeat(const std::function<int64_t()>& run) {
  Timed out;
  out.rows = run();  // warm-up
  std::vector<double> laps;
  for (int i = 0; i < kRepeats; ++i) {
    Stopwatch watch;
    run();
    laps.push_back(watch.Lap());
  }
  out.ms = Median(laps);
  return out;
}

void Print(const std::string& what, const Timed& engine, const Timed& sqlite) {
  std::printf("%-42s %10.3f %10.3f %8.2f  %8lld %8lld\n", what.c_str(), engine.ms, sqlite.ms,
              sqlite.ms > 0 ? engine.ms / sqlite.ms : 0.0, static_cast<long long>(engine.rows),
              static_cast<long long>(sqlite.rows));
}

int Run(int argc, char** argv) {
  InitCollation("en_US");
  const int records = RecordsArgument(argc, argv);
  const std::filesystem::path folder =
      Argument(argc, argv, "--folder",
               (std::filesystem::temp_directory_path() / "vl_sql_query_bench").string());
  const std::vector<Account> accounts = MakeAccounts(records);
  MakeEngineAccounts(folder / "engine", accounts);
  const std::string sqlite_path = (folder / "accounts.sqlite").string();
  MakeSqliteAccounts(sqlite_path, accounts);

  TQuorDatabase database;
  database.SetDatabaseName(kSqlDatabase);
  database.SetDatabaseFileName((folder / "engine" / "accounts.qdb").string());
  database.SetPassword(kSqlFilePassword);
  database.Open();
  sqlite3* db = OpenSqlite(sqlite_path, "");
  Exec(db, "PRAGMA case_sensitive_like = ON");

  std::printf("%d records\n%-42s %10s %10s %8s  %8s %8s\n", records, "query", "engine ms",
              "SQLite ms", "ratio", "rows", "rows");

  // Equality look-ups: each its own SQL text, prepared and run to the end.
  {
    const std::vector<int> picks = Picks(std::min(1000, records / 10), 5, records);
    auto text = [&](int pick) {
      return "SELECT RecNo, Account_Name, Login_ID FROM Accounts WHERE "
             "Account_Name = '" +
             accounts[static_cast<size_t>(pick)].name + "'";
    };
    size_t bytes = 0;
    EngineRows(text(picks[0]), bytes);
    SqliteRows(db, text(picks[0]), bytes);
    Timed engine, sqlite;
    size_t done = 0;
    Stopwatch watch;
    for (; done < picks.size() && engine.ms < kLookupBudget; ++done) {
      engine.rows += EngineRows(text(picks[done]), bytes);
      engine.ms += watch.Lap();
    }
    for (size_t i = 0; i < done; ++i) sqlite.rows += SqliteRows(db, text(picks[i]), bytes);
    sqlite.ms = watch.Lap();
    Print(std::to_string(done) + " look-ups Account_Name = (total)", engine, sqlite);
  }

  const int first_day = 45000 + 1500;
  const std::string like = accounts[0].name.substr(0, 3);
  const std::vector<Query> queries = {
      {"Date_Joined range of 1%",
       "SELECT RecNo, Account_Name, Date_Joined FROM Accounts WHERE "
       "Date_Joined >= '" +
           EngineDay(first_day) + "' AND Date_Joined < '" + EngineDay(first_day + 30) + "'",
       "SELECT RecNo, Account_Name, Date_Joined FROM Accounts WHERE "
       "Date_Joined >= " +
           std::to_string(first_day) + " AND Date_Joined < " + std::to_string(first_day + 30)},
      {"Account_Name LIKE '" + like + "%'",
       "SELECT RecNo, Account_Name FROM Accounts WHERE Account_Name LIKE '" + like + "%'",
       "SELECT RecNo, Account_Name FROM Accounts WHERE Account_Name LIKE '" + like + "%'"},
      {"TOP 20 by Date_Joined",
       "SELECT TOP 20 RecNo, Account_Name, Date_Joined FROM Accounts ORDER BY "
       "Date_Joined",
       "SELECT RecNo, Account_Name, Date_Joined FROM Accounts ORDER BY "
       "Date_Joined LIMIT 20"},
      {"COUNT(*) GROUP BY Category", "SELECT Category, COUNT(*) FROM Accounts GROUP BY Category",
       "SELECT Category, COUNT(*) FROM Accounts GROUP BY Category"},
  };
  for (const Query& q : queries) {
    size_t bytes = 0;
    const Timed engine = Repeat([&] { return EngineRows(q.engine_sql, bytes); });
    const Timed sqlite = Repeat([&] { return SqliteRows(db, q.sqlite_sql, bytes); });
    Print(q.what, engine, sqlite);
  }

  sqlite3_close(db);
  database.Close();
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) { return vl::bench::Run(argc, argv); }
