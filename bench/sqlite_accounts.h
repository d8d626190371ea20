// The Accounts workload on SQLite's C interface; the same code serves plain
// SQLite and SQLCipher (key non-empty), each linked into a program of its
// own.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/accounts_workload.h"

namespace vl::bench {

inline void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
    std::exit(1);
  }
}

inline sqlite3* OpenSqlite(const std::string& path, const std::string& key) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  if (!key.empty()) {
    Check(sqlite3_exec(db, ("PRAGMA key = '" + key + "'").c_str(), nullptr, nullptr, nullptr), db,
          "key");
  }
  return db;
}

inline void Exec(sqlite3* db, const char* sql) {
  Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// The Accounts table with its three case-insensitive indexes, filled with
// the accounts in one transaction.
inline void CreateAccounts(sqlite3* db, const std::vector<Account>& accounts) {
  Exec(db,
       "CREATE TABLE Accounts (RecNo INTEGER PRIMARY KEY, Category VARCHAR(20), "
       "Account_Type VARCHAR(30), Account_Name VARCHAR(30), Login_ID VARCHAR(30), "
       "Password VARCHAR(30), URL TEXT, Notes TEXT, Date_Joined REAL, Last_Edit_Date REAL)");
  Exec(db, "CREATE INDEX ByName ON Accounts (Account_Name COLLATE NOCASE)");
  Exec(db, "CREATE INDEX ByCategory ON Accounts (Category COLLATE NOCASE, Account_Name COLLATE NOCASE)");
  Exec(db, "CREATE INDEX ByType ON Accounts (Account_Type COLLATE NOCASE, Account_Name COLLATE NOCASE)");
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

inline Figures RunSqlite(const std::string& path, const std::string& key) {
  std::remove(path.c_str());
  const std::vector<Account> accounts = MakeAccounts();
  Figures f;
  Stopwatch watch;
  sqlite3* db = OpenSqlite(path, key);
  CreateAccounts(db, accounts);
  sqlite3_close(db);
  f.create_and_add = watch.Lap();

  db = OpenSqlite(path, key);
  Exec(db, "SELECT count(*) FROM Accounts");
  f.reopen = watch.Lap();

  int64_t sum = 0;
  for (const char* order : {"Account_Name COLLATE NOCASE",
                            "Category COLLATE NOCASE, Account_Name COLLATE NOCASE",
                            "Account_Type COLLATE NOCASE, Account_Name COLLATE NOCASE"}) {
    const std::string sql = std::string("SELECT RecNo, Category, Account_Type, Account_Name, "
                                        "Login_ID, Password, Date_Joined, Last_Edit_Date FROM "
                                        "Accounts ORDER BY ") + order;
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db, "prepare select");
    while (sqlite3_step(select) == SQLITE_ROW) sum += sqlite3_column_bytes(select, 3);
    sqlite3_finalize(select);
  }
  f.read_by_indexes = watch.Lap();

  sqlite3_stmt* find = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT RecNo FROM Accounts WHERE Account_Name = ? COLLATE NOCASE",
                           -1, &find, nullptr),
        db, "prepare find");
  for (int pick : Picks(kLookups, 5)) {
    sqlite3_bind_text(find, 1, accounts[static_cast<size_t>(pick)].name.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(find) == SQLITE_ROW) sum += sqlite3_column_int(find, 0);
    sqlite3_reset(find);
  }
  sqlite3_finalize(find);
  f.lookups = watch.Lap();

  Exec(db, "BEGIN");
  sqlite3_stmt* remove = nullptr;
  Check(sqlite3_prepare_v2(db, "DELETE FROM Accounts WHERE RecNo = ?", -1, &remove, nullptr), db,
        "prepare delete");
  for (int pick : Picks(kDeletes, 9)) {
    sqlite3_bind_int(remove, 1, pick + 1);
    Check(sqlite3_step(remove), db, "delete");
    sqlite3_reset(remove);
  }
  sqlite3_finalize(remove);
  Exec(db, "COMMIT");
  sqlite3_close(db);
  f.deletes = watch.Lap();
  if (sum == 42) std::puts("");
  std::remove(path.c_str());
  return f;
}

inline void PrintFigures(const char* who, const Figures& f) {
  std::printf("%s %.1f %.1f %.1f %.1f %.1f\n", who, f.create_and_add, f.reopen, f.read_by_indexes,
              f.lookups, f.deletes);
}

}  // namespace vl::bench
