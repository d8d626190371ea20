// Saving one record in the program: a user file of 100,000 accounts, 1,000
// saves through the edit dialog's Save (each committed and synced before it
// returns), timed from Save to its return; beside it in the same run SQLite
// doing 1,000 one-row UPDATE transactions with synchronous=FULL, the same
// collation and a cache that holds the whole database. Prints both sides'
// percentiles, the rows each side holds with a saved password afterwards,
// and "ratio save sqlite VALUE" (median to median); fails when the rows
// differ.
//
// Usage: save_bench [work folder] — the folder is made afresh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QLineEdit>

#include "app/data_module.h"
#include "app/edit_dlg.h"
#include "bench/app_user_file.h"
#include "bench/sqlite_accounts.h"
#include "lib/ui/edit.h"

namespace vl::bench {
namespace {

constexpr int kSaves = 1000;

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void Print(const char* who, const std::vector<double>& ms) {
  std::printf("%-7s saves %d  p50 %.2f ms  p90 %.2f ms  p99 %.2f ms  max %.2f ms\n", who,
              static_cast<int>(ms.size()), Percentile(ms, 0.5), Percentile(ms, 0.9),
              Percentile(ms, 0.99), Percentile(ms, 1.0));
}

// Each save edits the record at an even step through the file and stores a
// new password, as a user changing one account would.
bool Saved(const std::string& password) { return password.rfind("pw", 0) == 0; }

std::vector<double> ProgramSaves(const std::string& file, int64_t& saved) {
  TProgram program({});
  TDM& dm = program.Dm();
  if (!dm.OpenUserFile(file, kUserFilePassword, false, nullptr)) std::exit(1);
  std::vector<double> ms;
  const int32_t count = dm.Accounts.DataManager()->RecordCount();
  for (int i = 0; i < kSaves; ++i) {
    dm.Accounts.SetRecNo(1 + (i * 97) % count);
    TEditDlg dialog(nullptr);
    dialog.Table = &dm.Accounts;
    dialog.LookupLists = &dm.LookupLists;
    dialog.IsNewRecord = false;
    dialog.LoadFromRecord();
    dialog.edPassword->setText(QString::fromStdString("pw" + std::to_string(i)));
    const auto started = std::chrono::steady_clock::now();
    dialog.SaveRecord();
    ms.push_back(Ms(std::chrono::steady_clock::now() - started));
  }
  TAppTable& t = dm.SearchTable;
  t.Open();
  for (t.First(); !t.Eof(); t.Next()) saved += Saved(t.FieldByName("Password").AsString());
  t.Close();
  dm.CloseDatabase();
  return ms;
}

std::vector<double> SqliteSaves(const std::filesystem::path& folder, int64_t& saved) {
  const std::string path = (folder / "accounts.sqlite").string();
  sqlite3* db = OpenSqlite(path, "");
  CreateAccounts(db, MakeAccounts(kAccounts), "VLCI");
  Exec(db, "PRAGMA synchronous = FULL");
  sqlite3_stmt* update = nullptr;
  Check(sqlite3_prepare_v2(db, "UPDATE Accounts SET Password = ?, Last_Edit_Date = ? WHERE RecNo = ?",
                           -1, &update, nullptr),
        db, "prepare update");
  std::vector<double> ms;
  for (int i = 0; i < kSaves; ++i) {
    const std::string password = "pw" + std::to_string(i);
    const auto started = std::chrono::steady_clock::now();
    Exec(db, "BEGIN");
    sqlite3_bind_text(update, 1, password.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(update, 2, 45000.0 + i);
    sqlite3_bind_int(update, 3, 1 + (i * 97) % kAccounts);
    Check(sqlite3_step(update), db, "update");
    sqlite3_reset(update);
    Exec(db, "COMMIT");
    ms.push_back(Ms(std::chrono::steady_clock::now() - started));
  }
  sqlite3_finalize(update);
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT Password FROM Accounts", -1, &select, nullptr), db, "select");
  while (sqlite3_step(select) == SQLITE_ROW)
    saved += Saved(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
  sqlite3_finalize(select);
  sqlite3_close(db);
  return ms;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl::bench;
  AppBench bench(argc, argv, "save_bench");
  int64_t program_rows = 0, sqlite_rows = 0;
  const std::vector<double> program = ProgramSaves(bench.File(), program_rows);
  const std::vector<double> sqlite = SqliteSaves(bench.Folder(), sqlite_rows);
  Print("program", program);
  Print("sqlite", sqlite);
  std::printf("rows saved: program %lld, sqlite %lld\n", static_cast<long long>(program_rows),
              static_cast<long long>(sqlite_rows));
  std::printf("ratio save sqlite %.2f\n", Percentile(program, 0.5) / Percentile(sqlite, 0.5));
  if (program_rows != sqlite_rows) {
    std::fprintf(stderr, "save_bench: the program and SQLite saved different rows\n");
    return 1;
  }
  return 0;
}
