// The Accounts workload for the SQL comparisons: the engine's table in an
// encrypted database file and SQLite's on the same rows, each with the
// workload's case-insensitive indexes plus case-sensitive ones on
// Account_Name and Date_Joined, so that both sides can answer the
// case-sensitive equality, LIKE prefix and date range from an index.
// Also the helpers that run SQL text on either side to its last row.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/collation.h"
#include "bench/accounts_workload.h"
#include "bench/engine_accounts.h"
#include "bench/sqlite_accounts.h"
#include "engine/database.h"
#include "platform/date_time.h"
#include "sql/quor_query.h"

namespace vl::bench {

inline constexpr const char* kSqlFilePassword = "correct horse battery";
inline constexpr const char* kSqlDatabase = "Accounts";

// The value after "name" on the command line, or fallback.
inline std::string Argument(int argc, char** argv, const char* name, const std::string& fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return argv[i + 1];
  return fallback;
}

// The records count from "--records N" (default: the workload's).
inline int RecordsArgument(int argc, char** argv) {
  return std::max(100,
                  std::atoi(Argument(argc, argv, "--records", std::to_string(kAccounts)).c_str()));
}

// A query component on the benchmark's database holding the SQL text.
inline std::unique_ptr<TQuorQuery> EngineQuery(const std::string& sql) {
  auto query = std::make_unique<TQuorQuery>();
  query->SetDatabaseName(kSqlDatabase);
  query->SetSQL(sql);
  return query;
}

// Runs a statement that returns no rows through the query component.
inline int32_t EngineExec(const std::string& sql) {
  const std::unique_ptr<TQuorQuery> query = EngineQuery(sql);
  query->ExecSQL();
  return query->RowsAffected();
}

// Runs a SELECT to its last row, reading every field as text; the rows.
inline int64_t EngineRows(const std::string& sql, size_t& bytes) {
  const std::unique_ptr<TQuorQuery> owned = EngineQuery(sql);
  TQuorQuery& query = *owned;
  query.Open();
  int64_t rows = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    ++rows;
    for (int i = 0; i < query.FieldCount(); ++i) bytes += query.Fields()[i].AsString().size();
  }
  query.Close();
  return rows;
}

inline int64_t SqliteRows(sqlite3* db, const std::string& sql, size_t& bytes) {
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, sql.c_str());
  int64_t rows = 0;
  int rc = 0;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    ++rows;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      sqlite3_column_text(statement, i);
      bytes += static_cast<size_t>(sqlite3_column_bytes(statement, i));
    }
  }
  Check(rc, db, sql.c_str());
  sqlite3_finalize(statement);
  return rows;
}

// The first field of the first row of a SELECT (a count), on either side.
inline int64_t EngineCount(const std::string& sql) {
  const std::unique_ptr<TQuorQuery> query = EngineQuery(sql);
  query->Open();
  const int64_t value = query->Eof() ? -1 : query->Fields()[0].AsLargeInt();
  query->Close();
  return value;
}

inline int64_t SqliteCount(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, sql.c_str());
  const int64_t value =
      sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  return value;
}

// The engine's database file in folder (made anew) with the accounts and
// the two case-sensitive indexes; the database is left closed.
inline void MakeEngineAccounts(const std::filesystem::path& folder,
                               const std::vector<Account>& accounts) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  TQuorDatabase database;
  database.SetDatabaseName(kSqlDatabase);
  database.SetDatabaseFileName((folder / "accounts.qdb").string());
  database.SetPassword(kSqlFilePassword);
  database.Open();
  FillEngineAccounts(*database.Manager(), accounts);
  EngineExec("CREATE INDEX NameCase ON Accounts (Account_Name CASE)");
  EngineExec("CREATE INDEX Joined ON Accounts (Date_Joined)");
  database.Close();
}

// SQLite's file at path (made anew) with the same rows and indexes, the
// case-insensitive ones in the engine's collation.
inline void MakeSqliteAccounts(const std::string& path, const std::vector<Account>& accounts) {
  std::remove(path.c_str());
  sqlite3* db = OpenSqlite(path, "");
  CreateAccounts(db, accounts, "VLCI");
  Exec(db, "CREATE INDEX NameCase ON Accounts (Account_Name)");
  Exec(db, "CREATE INDEX Joined ON Accounts (Date_Joined)");
  sqlite3_close(db);
}

// The engine's date-time text of a workload day (FillEngineAccounts stores
// day d as the time stamp of day number d).
inline std::string EngineDay(int day) {
  int year = 0, month = 0, d = 0;
  DecodeDate(TimeStampToDateTime(TTimeStamp{0, day}), year, month, d);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, d);
  return text;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace vl::bench
