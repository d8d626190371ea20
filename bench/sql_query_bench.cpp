// SQL queries on the Accounts workload through the query component, beside
// SQLite on the same rows and indexes in the same run: the engine on an
// encrypted database file, SQLite with a page cache that holds the database,
// the engine's collation registered and case_sensitive_like on, both warm.
// Each query runs from its SQL text to its last row (every field read as
// text); the figure is the median of the repeats. Visits holds one row per
// account (AccountNo Integer, indexed; Visited DateTime) for the join.
// The engine keeps both tables open for the whole run, as the application
// keeps its table open while the user works: every query then finds the
// records and indexes loaded, as SQLite finds its pages in its cache. Prints ms for each side,
// the ratio engine/SQLite, and the rows each side returned; then a line
// "ratio STEP sqlite VALUE" per query. Fails when the rows differ.
//
// Usage: sql_query_bench [--records N] [--folder PATH] [--only TEXT]
//        [--repeats N]
//        (default: 100000 records in the temporary folder; --only runs just
//        the queries whose caption holds TEXT, for profiling one of them)
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/sql_accounts.h"
#include "engine/quor_table.h"

namespace vl::bench {
namespace {

int repeats = 5;  // --repeats N: more laps give a profiler enough samples
// The equality look-ups stop early past this time (ms) on either side.
constexpr double kLookupBudget = 20000;

struct Query {
  std::string what, key, engine_sql, sqlite_sql;
};

struct Timed {
  double ms = 0;
  int64_t rows = 0;
};

Timed Repeat(const std::function<int64_t()>& run) {
  Timed out;
  out.rows = run();  // warm-up
  std::vector<double> laps;
  for (int i = 0; i < repeats; ++i) {
    Stopwatch watch;
    run();
    laps.push_back(watch.Lap());
  }
  out.ms = Median(laps);
  return out;
}

std::vector<std::string> ratios;
bool rows_differ = false;

void Print(const std::string& what, const std::string& key, const Timed& engine, const Timed& sqlite) {
  char line[128];
  std::snprintf(line, sizeof line, "ratio %s sqlite %.3f", key.c_str(),
                sqlite.ms > 0 ? engine.ms / sqlite.ms : 0.0);
  ratios.push_back(line);
  if (engine.rows != sqlite.rows) {
    rows_differ = true;
    std::fprintf(stderr, "sql_query_bench: %s: the engine returned %lld rows, SQLite %lld\n",
                 what.c_str(), static_cast<long long>(engine.rows),
                 static_cast<long long>(sqlite.rows));
  }
  std::printf("%-42s %10.3f %10.3f %8.2f  %8lld %8lld\n", what.c_str(), engine.ms, sqlite.ms,
              sqlite.ms > 0 ? engine.ms / sqlite.ms : 0.0, static_cast<long long>(engine.rows),
              static_cast<long long>(sqlite.rows));
}

// Visits on both sides: account i + 1 visited on its joining day plus
// i % 30 days.
void MakeVisits(sqlite3* db, const std::vector<Account>& accounts) {
  EngineExec("CREATE TABLE Visits (AccountNo INTEGER, Visited DATETIME)");
  {
    TQuorTable visits;
    visits.SetDatabaseName(kSqlDatabase);
    visits.SetTableName("Visits");
    visits.Open();
    TQTblValue number, visited;
    for (size_t i = 0; i < accounts.size(); ++i) {
      ValueSetInteger(number, static_cast<int32_t>(i + 1));
      ValueSetDateTime(visited, accounts[i].joined + static_cast<double>(i % 30));
      visits.InsertDirect();
      visits.SetFieldValue(number, 0);
      visits.SetFieldValue(visited, 1);
      visits.PostDirect();
    }
    visits.Close();
  }
  EngineExec("CREATE INDEX ByAccount ON Visits (AccountNo)");

  Exec(db, "CREATE TABLE Visits (AccountNo INTEGER, Visited REAL)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO Visits VALUES (?,?)", -1, &insert, nullptr), db,
        "prepare visits");
  for (size_t i = 0; i < accounts.size(); ++i) {
    sqlite3_bind_int(insert, 1, static_cast<int>(i + 1));
    sqlite3_bind_double(insert, 2, accounts[i].joined + static_cast<double>(i % 30));
    Check(sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR, db, "insert visit");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  Exec(db, "CREATE INDEX ByAccount ON Visits (AccountNo)");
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
  MakeVisits(db, accounts);
  TQuorTable held_accounts, held_visits;
  for (auto [table, name] : {std::pair{&held_accounts, "Accounts"}, std::pair{&held_visits, "Visits"}}) {
    table->SetDatabaseName(kSqlDatabase);
    table->SetTableName(name);
    table->Open();
  }

  const std::string only = Argument(argc, argv, "--only", "");
  repeats = std::max(1, std::atoi(Argument(argc, argv, "--repeats", "5").c_str()));
  auto wanted = [&](const std::string& what) {
    return only.empty() || what.find(only) != std::string::npos;
  };

  std::printf("%d records\n%-42s %10s %10s %8s  %8s %8s\n", records, "query", "engine ms",
              "SQLite ms", "ratio", "rows", "rows");

  // Equality look-ups: each its own SQL text, prepared and run to the end.
  if (wanted("look-ups")) {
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
    Print(std::to_string(done) + " look-ups Account_Name = (total)", "lookup", engine, sqlite);
  }

  const int first_day = 45000 + 1500;
  const std::string like = accounts[0].name.substr(0, 3);
  const std::vector<Query> queries = {
      {"Date_Joined range of 1%", "date_range",
       "SELECT RecNo, Account_Name, Date_Joined FROM Accounts WHERE "
       "Date_Joined >= '" +
           EngineDay(first_day) + "' AND Date_Joined < '" + EngineDay(first_day + 30) + "'",
       "SELECT RecNo, Account_Name, Date_Joined FROM Accounts WHERE "
       "Date_Joined >= " +
           std::to_string(first_day) + " AND Date_Joined < " + std::to_string(first_day + 30)},
      {"Account_Name LIKE '" + like + "%'", "like_prefix",
       "SELECT RecNo, Account_Name FROM Accounts WHERE Account_Name LIKE '" + like + "%'",
       "SELECT RecNo, Account_Name FROM Accounts WHERE Account_Name LIKE '" + like + "%'"},
      {"TOP 20 by Date_Joined", "top20",
       "SELECT TOP 20 RecNo, Account_Name, Date_Joined FROM Accounts ORDER BY "
       "Date_Joined",
       "SELECT RecNo, Account_Name, Date_Joined FROM Accounts ORDER BY "
       "Date_Joined LIMIT 20"},
      {"COUNT(*) GROUP BY Category", "group_by", "SELECT Category, COUNT(*) FROM Accounts GROUP BY Category",
       "SELECT Category, COUNT(*) FROM Accounts GROUP BY Category"},
      {"Accounts JOIN Visits, one category", "join",
       "SELECT a.RecNo, a.Account_Name, v.Visited FROM Accounts a JOIN Visits v ON "
       "a.RecNo = v.AccountNo WHERE a.Category = 'Category 3'",
       "SELECT a.RecNo, a.Account_Name, v.Visited FROM Accounts a JOIN Visits v ON "
       "a.RecNo = v.AccountNo WHERE a.Category = 'Category 3'"},
  };
  for (const Query& q : queries) {
    if (!wanted(q.what)) continue;
    size_t bytes = 0;
    const Timed engine = Repeat([&] { return EngineRows(q.engine_sql, bytes); });
    const Timed sqlite = Repeat([&] { return SqliteRows(db, q.sqlite_sql, bytes); });
    Print(q.what, q.key, engine, sqlite);
  }

  sqlite3_close(db);
  held_accounts.Close();
  held_visits.Close();
  database.Close();
  std::filesystem::remove_all(folder);
  for (const std::string& line : ratios) std::printf("%s\n", line.c_str());
  return rows_differ ? 1 : 0;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) { return vl::bench::Run(argc, argv); }
