// Whole-table maintenance on the Accounts workload: the table (three
// case-insensitive indexes, memo values) in an encrypted database file,
// then RestructureAsIs, a restructure renaming one field, RepairTable and
// ImportTable of the table into a new one; and the same rebuild done with
// SQLite in this run (a new table with the three indexes filled row by row
// from a SELECT through a prepared INSERT, then DROP and RENAME, in one
// transaction). Prints each figure (ms), the ratio to SQLite's and the time
// per record, for each record count given.
//
// Usage: maintenance_bench [work folder] [record counts...]
//        (default: the temporary folder, 10000 100000)
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/collation.h"
#include "bench/account_record.h"
#include "bench/accounts_workload.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "engine/stored_bytes.h"
#include "engine/table_rebuild.h"
#include "platform/data_source.h"
#include "platform/stream.h"

namespace vl::bench {
namespace {

constexpr const char* kFilePassword = "correct horse battery";
enum Field { kCategory, kType, kName, kLogin, kPassword, kUrl, kNotes, kJoined, kEdited };

// count records: the workload's accounts, repeated with distinct names.
std::vector<Account> Records(int count) {
  static const std::vector<Account> base = MakeAccounts();
  std::vector<Account> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    out[static_cast<size_t>(i)] = base[static_cast<size_t>(i % kAccounts)];
    if (i >= kAccounts) out[static_cast<size_t>(i)].name += "#" + std::to_string(i / kAccounts);
  }
  return out;
}

struct EngineFigures {
  double fill = 0, restructure_as_is = 0, restructure_rename = 0, repair = 0, import = 0;
};

EngineFigures RunEngine(const std::filesystem::path& folder, const std::vector<Account>& accounts) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  EngineFigures f;
  Stopwatch watch;
  TQuorDatabase database;
  database.SetDatabaseName("Maintenance");
  database.SetDatabaseFileName((folder / "accounts.qdb").string());
  database.SetPassword(kFilePassword);
  database.Open();
  {
    TQuorTable table;
    table.SetDatabaseName("Maintenance");
    table.SetTableName("Accounts");
    TFieldDefs& fields = table.FieldDefs();
    fields.Add("Category", ftString, 20);
    fields.Add("Account_Type", ftString, 30);
    fields.Add("Account_Name", ftString, 30);
    fields.Add("Login_ID", ftString, 30);
    fields.Add("Password", ftString, 30);
    fields.Add("URL", ftMemo);
    fields.Add("Notes", ftMemo);
    fields.Add("Date_Joined", ftDateTime);
    fields.Add("Last_Edit_Date", ftDateTime);
    fields.Add("RecNo", ftAutoInc);
    table.IndexDefs().Add("Account Name", "Account_Name", {ixCaseInsensitive});
    table.IndexDefs().Add("Category", "Category;Account_Name", {ixCaseInsensitive});
    table.IndexDefs().Add("Account Type", "Account_Type;Account_Name", {ixCaseInsensitive});
    table.SetBLOBCompression(clFastest);
    table.SetRecordCountHint(static_cast<int32_t>(accounts.size()));
    table.CreateTable();
  }
  {
    TOpenedTable opened(*database.Manager(), "Accounts", {});
    TQuorDataManager& m = opened.Manager();
    const TRecordLayout& layout = m.Layout();
    std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()));
    for (size_t i = 0; i < accounts.size(); ++i) {
      const Account& a = accounts[i];
      PutAccountTexts(layout, record, a, static_cast<uint32_t>(i + 1));
      stored::Put<double>(record.data(), layout.FieldOffset(kJoined), a.joined);
      stored::Put<double>(record.data(), layout.FieldOffset(kEdited), a.edited);
      for (int field = 0; field < layout.FieldCount(); ++field)
        layout.SetNull(record.data(), field, field == kNotes && a.notes.empty());
      m.tvAddBLOBRecord();
      m.AddRecord(record.data(), -1);
      TMemoryStream url;
      url.WriteText(a.url);
      m.WriteBLOBValue(&url, kUrl, m.RecordCount() - 1);
      if (!a.notes.empty()) {
        TMemoryStream notes;
        notes.WriteText(a.notes);
        m.WriteBLOBValue(&notes, kNotes, m.RecordCount() - 1);
      }
    }
    opened.Close();
  }
  f.fill = watch.Lap();

  TQuorTable table;
  table.SetDatabaseName("Maintenance");
  table.SetTableName("Accounts");
  table.SetBLOBCompression(clFastest);
  table.RestructureAsIs();
  f.restructure_as_is = watch.Lap();

  table.Open();
  for (int i = 0; i < table.RestructureFieldDefs().Count(); ++i)
    if (table.RestructureFieldDefs()[i].Name() == "Login_ID")
      table.RestructureFieldDefs()[i].SetName("Login");
  table.Close();
  watch.Lap();
  table.RestructureAsIs();
  f.restructure_rename = watch.Lap();

  std::string log;
  if (!table.RepairTable(log)) std::fprintf(stderr, "repair: %s\n", log.c_str());
  f.repair = watch.Lap();

  table.Open();
  TDataSource source;
  source.SetDataSet(&table);
  TQuorTable copy;
  copy.SetDatabaseName("Maintenance");
  copy.SetTableName("Imported");
  watch.Lap();
  copy.ImportTable(&source, &table.IndexDefs(), log);
  copy.Close();  // its flush is part of the import
  f.import = watch.Lap();
  source.SetDataSet(nullptr);
  table.Close();
  database.Close();
  ShutDownTableEngine();
  std::filesystem::remove_all(folder);
  return f;
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
    std::exit(1);
  }
}

void Exec(sqlite3* db, const std::string& sql) {
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

// The engine's collation, which its case-insensitive indexes use.
int EngineCollation(void*, int n1, const void* s1, int n2, const void* s2) {
  return CollateStrIComp(std::string_view(static_cast<const char*>(s1), static_cast<size_t>(n1)),
                         std::string_view(static_cast<const char*>(s2), static_cast<size_t>(n2)));
}

// Opens the file with the engine's collation and a page cache that holds
// the database, as the engine's record cache holds the table.
sqlite3* OpenSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  Check(sqlite3_create_collation(db, "VLCI", SQLITE_UTF8, nullptr, EngineCollation), db,
        "collation");
  Exec(db, "PRAGMA cache_size = -4194304");
  return db;
}

// The rebuild of the Accounts table in SQLite (ms).
double RunSqlite(const std::filesystem::path& folder, const std::vector<Account>& accounts) {
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "accounts.sqlite").string();
  std::remove(path.c_str());
  sqlite3* db = OpenSqlite(path);
  const char* columns =
      "(RecNo INTEGER PRIMARY KEY, Category VARCHAR(20), Account_Type VARCHAR(30), "
      "Account_Name VARCHAR(30), Login_ID VARCHAR(30), Password VARCHAR(30), URL TEXT, "
      "Notes TEXT, Date_Joined REAL, Last_Edit_Date REAL)";
  auto indexes = [&](const std::string& table) {
    Exec(db, "CREATE INDEX " + table + "_ByName ON " + table + " (Account_Name COLLATE VLCI)");
    Exec(db, "CREATE INDEX " + table + "_ByCategory ON " + table +
                 " (Category COLLATE VLCI, Account_Name COLLATE VLCI)");
    Exec(db, "CREATE INDEX " + table + "_ByType ON " + table +
                 " (Account_Type COLLATE VLCI, Account_Name COLLATE VLCI)");
  };
  Exec(db, std::string("CREATE TABLE Accounts ") + columns);
  indexes("Accounts");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO Accounts VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                           nullptr), db, "prepare");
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
  sqlite3_close(db);

  Stopwatch watch;
  db = OpenSqlite(path);
  Exec(db, "BEGIN");
  Exec(db, std::string("CREATE TABLE Rebuilt ") + columns);
  indexes("Rebuilt");
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT * FROM Accounts", -1, &select, nullptr), db, "select");
  Check(sqlite3_prepare_v2(db, "INSERT INTO Rebuilt VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                           nullptr), db, "prepare");
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int c = 0; c < 10; ++c) sqlite3_bind_value(insert, c + 1, sqlite3_column_value(select, c));
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(select);
  sqlite3_finalize(insert);
  Exec(db, "DROP TABLE Accounts");
  Exec(db, "ALTER TABLE Rebuilt RENAME TO Accounts");
  Exec(db, "COMMIT");
  sqlite3_close(db);
  const double ms = watch.Lap();
  std::remove(path.c_str());
  return ms;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl::bench;
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {10000, 100000};
  vl::InitCollation("en_US");
  std::printf("%-10s %-22s %12s %10s %14s\n", "records", "operation", "ms", "x SQLite",
              "us/record");
  for (int count : counts) {
    const std::vector<Account> accounts = Records(count);
    const EngineFigures f = RunEngine(folder / "vl_maintenance_bench", accounts);
    const double sqlite = RunSqlite(folder / "vl_maintenance_bench_sqlite", accounts);
    auto row = [&](const char* name, double ms, bool ratio) {
      std::printf("%-10d %-22s %12.1f %10s %14.2f\n", count, name, ms,
                  ratio ? std::to_string(ms / sqlite).substr(0, 5).c_str() : "", ms * 1000 / count);
    };
    row("fill (engine)", f.fill, false);
    row("RestructureAsIs", f.restructure_as_is, true);
    row("Restructure rename", f.restructure_rename, true);
    row("RepairTable", f.repair, true);
    row("ImportTable", f.import, true);
    row("SQLite rebuild", sqlite, false);
  }
  return 0;
}
