// The Accounts workload on SQLite's C interface; the same code serves plain
// SQLite and SQLCipher (key non-empty), each linked into a program of its
// own. Settings match the engine's: a page cache that holds the whole
// database (the engine holds its table in memory), the file held locked
// for the connection's life (the engine holds its file locked while open;
// in SQLite's normal locking mode each statement outside a transaction
// takes the lock again and re-reads the file's header, some 15 us a
// look-up), 4096-byte pages under the cipher, and text compared either with
// the engine's own collation (ICU, case-insensitive, registered as "VLCI")
// or with SQLite's NOCASE.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/collation.h"
#include "bench/accounts_workload.h"
#include "bench/peak_memory.h"

namespace vl::bench {

inline void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
    std::exit(1);
  }
}

inline void Exec(sqlite3* db, const std::string& sql) {
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

inline int EngineCollation(void*, int n1, const void* s1, int n2, const void* s2) {
  return CollateStrIComp(std::string_view(static_cast<const char*>(s1), static_cast<size_t>(n1)),
                         std::string_view(static_cast<const char*>(s2), static_cast<size_t>(n2)));
}

// Opens the file with the key (none for plain SQLite) and the cache and page
// settings; the key is derived at the first read, which the caller times.
inline sqlite3* OpenSqlite(const std::string& path, const std::string& key) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  if (!key.empty()) {
    Exec(db, "PRAGMA key = '" + key + "'");
    Exec(db, "PRAGMA cipher_page_size = 4096");
  }
  // A negative size is in KiB: 4 GiB, far above what the database needs;
  // pages are only allocated as they are read.
  Exec(db, "PRAGMA cache_size = -4194304");
  Exec(db, "PRAGMA locking_mode = EXCLUSIVE");
  Check(sqlite3_create_collation(db, "VLCI", SQLITE_UTF8, nullptr, EngineCollation), db,
        "collation");
  return db;
}

// The Accounts table with its three case-insensitive indexes, filled with
// the accounts in one transaction.
inline void CreateAccounts(sqlite3* db, const std::vector<Account>& accounts,
                           const std::string& collation = "NOCASE") {
  const std::string c = " COLLATE " + collation;
  Exec(db,
       "CREATE TABLE Accounts (RecNo INTEGER PRIMARY KEY, Category VARCHAR(20), "
       "Account_Type VARCHAR(30), Account_Name VARCHAR(30), Login_ID VARCHAR(30), "
       "Password VARCHAR(30), URL TEXT, Notes TEXT, Date_Joined REAL, Last_Edit_Date REAL)");
  Exec(db, "CREATE INDEX ByName ON Accounts (Account_Name" + c + ")");
  Exec(db, "CREATE INDEX ByCategory ON Accounts (Category" + c + ", Account_Name" + c + ")");
  Exec(db, "CREATE INDEX ByType ON Accounts (Account_Type" + c + ", Account_Name" + c + ")");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO Accounts VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                           nullptr),
        db, "prepare insert");
  for (size_t i = 0; i < accounts.size(); ++i) {
    const Account& a = accounts[i];
    sqlite3_bind_int(insert, 1, static_cast<int>(i + 1));
    sqlite3_bind_text(insert, 2, a.category.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, a.type.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, a.name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, a.login.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 6, a.password.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 7, a.url.c_str(), -1, SQLITE_STATIC);
    if (a.notes.empty()) sqlite3_bind_null(insert, 8);
    else sqlite3_bind_text(insert, 8, a.notes.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_double(insert, 9, a.joined);
    sqlite3_bind_double(insert, 10, a.edited);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
}

// Runs the workload on records accounts; collation is "VLCI" or "NOCASE".
inline Figures RunSqlite(const std::string& path, const std::string& key, int records,
                         const std::string& collation) {
  InitCollation("en_US");
  std::remove(path.c_str());
  const std::vector<Account> accounts = MakeAccounts(records);
  const int samples = SampleCount(records);
  const std::string c = " COLLATE " + collation;
  Figures f;
  Stopwatch watch;
  sqlite3* db = OpenSqlite(path, key);
  CreateAccounts(db, accounts, collation);
  f.add = watch.Lap();
  sqlite3_close(db);
  f.add_close = watch.Lap();
  f.file_bytes = static_cast<double>(std::filesystem::file_size(path));

  if (!key.empty()) {
    // The key derivation alone, reported beside the reopen that includes
    // it: the first read of a one-page database with the same key and
    // settings.
    const std::string small = path + "-key";
    std::remove(small.c_str());
    sqlite3* probe = OpenSqlite(small, key);
    Exec(probe, "CREATE TABLE t (x)");
    sqlite3_close(probe);
    watch.Lap();
    probe = OpenSqlite(small, key);
    Exec(probe, "SELECT count(*) FROM sqlite_master");
    f.key = watch.Lap();
    sqlite3_close(probe);
    std::remove(small.c_str());
    watch.Lap();
  }

  // The reopen: the open and its first read (with the key derivation,
  // which the engine's reopen also does for its own key).
  db = OpenSqlite(path, key);
  Exec(db, "SELECT count(*) FROM sqlite_master");
  f.reopen = watch.Lap();

  int64_t sum = 0;
  for (const std::string& order : {"Account_Name" + c, "Category" + c + ", Account_Name" + c,
                                  "Account_Type" + c + ", Account_Name" + c}) {
    const std::string sql = "SELECT Account_Name, Login_ID, URL FROM Accounts ORDER BY " + order;
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db, "prepare select");
    while (sqlite3_step(select) == SQLITE_ROW) {
      ++f.rows_read;
      sum += sqlite3_column_bytes(select, 0) + sqlite3_column_bytes(select, 1) +
             sqlite3_column_bytes(select, 2);
    }
    sqlite3_finalize(select);
  }
  f.read = watch.Lap();

  // Each look-up stops at the first match, as the engine's does.
  sqlite3_stmt* find = nullptr;
  const std::string find_sql = "SELECT RecNo FROM Accounts WHERE Account_Name = ?" + c + " LIMIT 1";
  Check(sqlite3_prepare_v2(db, find_sql.c_str(), -1, &find, nullptr), db, "prepare find");
  for (int pick : Picks(samples, 5, records)) {
    sqlite3_bind_text(find, 1, accounts[static_cast<size_t>(pick)].name.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(find) == SQLITE_ROW) {
      sum += sqlite3_column_int(find, 0);
      ++f.found;
    }
    sqlite3_reset(find);
  }
  sqlite3_finalize(find);
  f.lookups = watch.Lap();

  Exec(db, "BEGIN");
  sqlite3_stmt* remove = nullptr;
  Check(sqlite3_prepare_v2(db, "DELETE FROM Accounts WHERE RecNo = ?", -1, &remove, nullptr), db,
        "prepare delete");
  for (int pick : Picks(samples, 9, records)) {
    sqlite3_bind_int(remove, 1, pick + 1);
    Check(sqlite3_step(remove), db, "delete");
    sqlite3_reset(remove);
  }
  sqlite3_finalize(remove);
  Exec(db, "COMMIT");
  f.deletes = watch.Lap();
  {
    sqlite3_stmt* count = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT count(*) FROM Accounts", -1, &count, nullptr), db, "count");
    if (sqlite3_step(count) == SQLITE_ROW) f.rows_left = static_cast<double>(sqlite3_column_int64(count, 0));
    sqlite3_finalize(count);
  }
  watch.Lap();
  sqlite3_close(db);
  f.delete_close = watch.Lap();
  if (sum == 42) std::puts("");
  std::remove(path.c_str());
  f.peak_kib = PeakMemoryKiB();
  return f;
}

// One line of figures, as the comparison program reads them back.
inline void PrintFigures(const char* who, const Figures& f) {
  std::printf("%s %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.0f %.0f %.0f %.0f %.0f\n", who, f.add,
              f.add_close, f.key, f.reopen, f.read, f.lookups, f.deletes, f.delete_close,
              f.file_bytes, f.peak_kib, f.rows_read, f.found, f.rows_left);
}

inline bool ScanFigures(FILE* in, Figures& f) {
  char who[32];
  return std::fscanf(in, "%31s %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", who, &f.add,
                     &f.add_close, &f.key, &f.reopen, &f.read, &f.lookups, &f.deletes,
                     &f.delete_close, &f.file_bytes, &f.peak_kib, &f.rows_read, &f.found,
                     &f.rows_left) == 14;
}

}  // namespace vl::bench
