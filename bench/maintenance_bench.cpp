// Whole-table maintenance on the Accounts workload: the table (three
// case-insensitive indexes, memo values) in an encrypted database file,
// then RestructureAsIs, a restructure renaming one field, RepairTable and
// ImportTable of the table into a new one; and the same rebuild done with
// SQLite in this run (a new table with the three indexes filled row by row
// from a SELECT through a prepared INSERT, then DROP and RENAME, in one
// transaction; a cache that holds the database and the engine's collation,
// as in sqlite_accounts.h). Prints each figure (ms), the ratio to SQLite's,
// the time per record and the rows each operation left, for each record
// count given; then "ratio STEP_N sqlite VALUE" lines (engine time / SQLite
// time at N records). Fails when a table's rows differ from SQLite's.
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
#include "bench/engine_accounts.h"
#include "bench/sqlite_accounts.h"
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
  // The rows of the table after each operation (of the new table after
  // the import).
  int64_t rows_as_is = 0, rows_rename = 0, rows_repair = 0, rows_import = 0;
};

// The records of a table of the open database, read after the timing.
int64_t TableRows(const char* name) {
  TQuorTable table;
  table.SetDatabaseName("Maintenance");
  table.SetTableName(name);
  table.Open();
  const int64_t rows = table.RecordCount();
  table.Close();
  return rows;
}

EngineFigures RunEngine(const std::filesystem::path& folder, const std::vector<Account>& accounts) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  EngineFigures f;
  Stopwatch watch;
  TQuorDatabase database;
  OpenBenchDatabase(database, folder / "accounts.qdb", "Maintenance");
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
  f.rows_as_is = TableRows("Accounts");

  table.Open();
  for (int i = 0; i < table.RestructureFieldDefs().Count(); ++i)
    if (table.RestructureFieldDefs()[i].Name() == "Login_ID")
      table.RestructureFieldDefs()[i].SetName("Login");
  table.Close();
  watch.Lap();
  table.RestructureAsIs();
  f.restructure_rename = watch.Lap();
  f.rows_rename = TableRows("Accounts");

  std::string log;
  watch.Lap();
  if (!table.RepairTable(log)) std::fprintf(stderr, "repair: %s\n", log.c_str());
  f.repair = watch.Lap();
  f.rows_repair = TableRows("Accounts");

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
  f.rows_import = TableRows("Imported");
  source.SetDataSet(nullptr);
  table.Close();
  database.Close();
  ShutDownTableEngine();
  std::filesystem::remove_all(folder);
  return f;
}

// The rebuild of the Accounts table in SQLite (ms); rows: the rebuilt
// table's.
double RunSqlite(const std::filesystem::path& folder, const std::vector<Account>& accounts,
                 int64_t& rows) {
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "accounts.sqlite").string();
  std::remove(path.c_str());
  sqlite3* db = OpenSqlite(path, "");
  CreateAccounts(db, accounts, "VLCI");
  sqlite3_close(db);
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

  Stopwatch watch;
  db = OpenSqlite(path, "");
  Exec(db, "BEGIN");
  Exec(db, std::string("CREATE TABLE Rebuilt ") + columns);
  indexes("Rebuilt");
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT * FROM Accounts", -1, &select, nullptr), db, "select");
  sqlite3_stmt* insert = nullptr;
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
  db = OpenSqlite(path, "");
  Check(sqlite3_prepare_v2(db, "SELECT count(*) FROM Accounts", -1, &select, nullptr), db, "count");
  rows = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int64(select, 0) : -1;
  sqlite3_finalize(select);
  sqlite3_close(db);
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
  std::printf("%-10s %-22s %12s %10s %14s %10s\n", "records", "operation", "ms", "x SQLite",
              "us/record", "rows");
  std::vector<std::string> ratios;
  bool rows_differ = false;
  for (int count : counts) {
    const std::vector<Account> accounts = Records(count);
    const EngineFigures f = RunEngine(folder / "vl_maintenance_bench", accounts);
    int64_t sqlite_rows = 0;
    const double sqlite = RunSqlite(folder / "vl_maintenance_bench_sqlite", accounts, sqlite_rows);
    auto row = [&](const char* name, const char* key, double ms, int64_t rows) {
      std::printf("%-10d %-22s %12.1f %10s %14.2f %10lld\n", count, name, ms,
                  key ? std::to_string(ms / sqlite).substr(0, 5).c_str() : "", ms * 1000 / count,
                  static_cast<long long>(rows));
      if (key == nullptr) return;
      char line[96];
      std::snprintf(line, sizeof line, "ratio %s_%d sqlite %.3f", key, count, ms / sqlite);
      ratios.push_back(line);
      if (rows != sqlite_rows) {
        rows_differ = true;
        std::fprintf(stderr, "maintenance_bench: %s left %lld rows, SQLite's rebuild %lld\n", name,
                     static_cast<long long>(rows), static_cast<long long>(sqlite_rows));
      }
    };
    row("fill (engine)", nullptr, f.fill, count);
    row("RestructureAsIs", "restructure_as_is", f.restructure_as_is, f.rows_as_is);
    row("Restructure rename", "restructure_rename", f.restructure_rename, f.rows_rename);
    row("RepairTable", "repair", f.repair, f.rows_repair);
    row("ImportTable", "import", f.import, f.rows_import);
    row("SQLite rebuild", nullptr, sqlite, sqlite_rows);
  }
  for (const std::string& line : ratios) std::printf("%s\n", line.c_str());
  return rows_differ ? 1 : 0;
}
