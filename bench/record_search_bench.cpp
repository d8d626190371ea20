// Find (Contains Text over Notes) and Update Field over a user file of
// 100,000 accounts (or --records N), beside SQLite in the same run on the same records:
// a LIKE '%text%' scan of the notes, and an UPDATE of the rows whose
// category Update Field changes. SQLite runs at equal settings: a cache
// that holds its whole database (read once before timing, as this engine's
// file is), the same fields and indexes, and the engine's own collation
// (registered as "VLCI") for its indexes and the update's compare, so that
// both keep the same case-insensitive indexes up to date. LIKE folds ASCII
// letters only, which makes SQLite's Find the cheaper side.
//
// Find looks for a text that no note holds, so both scan every record; the
// time of Find includes its dialog (answered at once), which is also timed
// alone, as the command with the dialog cancelled.
// Prints milliseconds (the median of three runs; of Find, of three times as
// many for each tenth of 100,000 accounts), the rows each side found or
// changed, and the ratios, also as "ratio STEP sqlite VALUE" lines (engine
// time / SQLite time). Fails when the two sides' rows differ.
//
// Usage: record_search_bench [--records N] [--find-only R] [work folder]
//   N defaults to 100000; the folder to one in the temporary folder.
//   --find-only runs Find R times and nothing else (for a profiler).
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "app/data_module.h"
#include "app/program.h"
#include "app/record_search.h"
#include "app/replace_dlg.h"
#include "base/collation.h"
#include "bench/accounts_workload.h"
#include "bench/app_user_file.h"
#include "bench/sqlite_accounts.h"
#include "engine/data_manager.h"
#include "engine/engine_state.h"
#include "lib/ui/message_dialogs.h"
#include "lib/ui/modal_run.h"

namespace vl::bench {
namespace {

constexpr const char* kMissing = "qqzzx";
constexpr int kRuns = 3;

int64_t SqliteCount(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db, sql);
  int64_t n = -1;
  if (sqlite3_step(statement) == SQLITE_ROW) n = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return n;
}

// The process's user and system time: on a shared machine it varies less
// than the clock, while the clock also counts waits for the disk.
double CpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

int Fail(const char* what) {
  std::fprintf(stderr, "record_search_bench: %s\n", what);
  return 1;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl;
  using namespace vl::bench;
  int records = kAccounts;
  int find_only = 0;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      records = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--find-only") == 0 && i + 1 < argc) {
      find_only = std::atoi(argv[++i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (records < 100) return Fail("--records wants at least 100");
  const AppBench bench(static_cast<int>(args.size()), args.data(), "record_search_bench", records);
  const std::string& file = bench.File();

  // SQLite: the same accounts, its cache holding the whole database.
  sqlite3* db = nullptr;
  if (find_only == 0) {
    const std::string sqlite_file = (bench.Folder() / "accounts.sqlite").string();
    db = OpenSqlite(sqlite_file, "");
    CreateAccounts(db, MakeAccounts(records), "VLCI");
    Exec(db, "PRAGMA cache_size = -1048576");
    SqliteCount(db, "SELECT count(*) FROM Accounts WHERE Notes LIKE '%x%' OR Category LIKE 'x'");
  }

  TProgram program({});
  TDM& dm = program.Dm();
  if (!dm.OpenUserFile(file, kUserFilePassword, false, nullptr)) return Fail("the file did not open");
  NextModalAnswers modal;
  NextMessageAnswers messages;
  TDBSearchRec search({"Account_Name", "Login_ID", "Notes"}, nullptr, dm.Accounts,
                      dm.SearchTable);
  // The same first read of every record as SQLite's.
  search.SearchText = "x";
  search.FieldName = "Notes";
  dm.Accounts.First();
  search.Execute(false);

  const size_t said_before = messages.Requests().size();
  Stopwatch watch;
  std::vector<double> ours, theirs, dialogs;
  auto answer_find = [&] {
    modal.Add([](QDialog& d) {
      auto& dialog = dynamic_cast<TFindTextDlg&>(d);
      dialog.cbSearchText->setEditText(kMissing);
      dialog.cbFieldName->setCurrentIndex(2);  // Notes
      dialog.rgMethod->button(static_cast<int>(TTextCompareMethod::tcmContainsText))->setChecked(true);
      dialog.btnOK->click();
    });
  };
  if (find_only > 0) {
    std::vector<double> cpus;
    for (int run = 0; run < find_only; ++run) {
      answer_find();
      const double cpu = CpuMilliseconds();
      watch.Lap();
      search.Execute(true);
      ours.push_back(watch.Lap());
      cpus.push_back(CpuMilliseconds() - cpu);
    }
    std::printf("Find ran %d times, median %.1f ms, cpu time %.1f ms\n", find_only, Median(ours),
                Median(cpus));
    dm.CloseDatabase();
    return 0;
  }
  // A smaller file runs Find more often, so that its few milliseconds
  // give a steady median.
  const int find_runs = std::max(kRuns, kRuns * kAccounts / records);
  for (int run = 0; run < find_runs; ++run) {
    answer_find();
    watch.Lap();
    search.Execute(true);
    ours.push_back(watch.Lap());
    if (messages.Requests().size() != said_before + static_cast<size_t>(run + 1))
      return Fail("Find did not say that nothing matched");
    watch.Lap();
    const int64_t found = SqliteCount(
        db, (std::string("SELECT count(*) FROM (SELECT RecNo FROM Accounts WHERE Notes LIKE '%") +
             kMissing + "%' LIMIT 1)").c_str());
    theirs.push_back(watch.Lap());
    if (found != 0) return Fail("SQLite found the missing text");
    // The same command with its dialog cancelled: the window's own share.
    modal.Add([](QDialog& d) { dynamic_cast<TFindTextDlg&>(d).btnCancel->click(); });
    watch.Lap();
    search.Execute(true);
    dialogs.push_back(watch.Lap());
  }
  const double find = Median(ours), find_sqlite = Median(theirs), dialog = Median(dialogs);

  // Update Field: one category's records get another, and back, in turns
  // (three runs). The engine writes changed records to its file within
  // about a second; SQLite's UPDATE commits (and syncs) before it returns.
  // So the write of Update Field's changes, synced, is timed too, and the
  // ratio is taken of the sum.
  const int64_t rows =
      SqliteCount(db, "SELECT count(*) FROM Accounts WHERE Category = 'Category 3' COLLATE VLCI");
  TQuorDataManager& manager = *dm.Accounts.DataManager();
  std::vector<double> replaces, writes, updates, sqlite_updates, cpus, sqlite_cpus;
  int64_t engine_changed = 0, sqlite_changed = 0;
  for (int run = 0; run < kRuns; ++run) {
    const std::string from = run % 2 == 0 ? "Category 3" : "Category X";
    const std::string to = run % 2 == 0 ? "Category X" : "Category 3";
    manager.FlushBuffers();  // nothing of the earlier work left to write
    TReplaceDlg replace(&dm.Accounts, &dm.LookupLists);
    replace.cbFieldName->setCurrentText("Category");
    replace.cbCurrentValue->setEditText(QString::fromStdString(from));
    replace.cbNewValue->setEditText(QString::fromStdString(to));
    replace.chkRespectFilter->setChecked(false);
    double cpu = CpuMilliseconds();
    watch.Lap();
    replace.Replace();
    replaces.push_back(watch.Lap());
    manager.FlushBuffers();
    writes.push_back(watch.Lap());
    cpus.push_back(CpuMilliseconds() - cpu);
    updates.push_back(replaces.back() + writes.back());
    cpu = CpuMilliseconds();
    watch.Lap();
    Exec(db, "UPDATE Accounts SET Category = '" + to + "' WHERE trim(Category) = '" + from +
                 "' COLLATE VLCI");
    sqlite_updates.push_back(watch.Lap());
    sqlite_cpus.push_back(CpuMilliseconds() - cpu);
    sqlite_changed = sqlite3_changes(db);
    if (SqliteCount(db, ("SELECT count(*) FROM Accounts WHERE Category = '" + to +
                         "' COLLATE VLCI").c_str()) != rows)
      return Fail("SQLite updated other rows");
    int64_t changed = 0;
    TAppTable& t = dm.SearchTable;
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) changed += t.FieldByName("Category").AsString() == to;
    t.Close();
    engine_changed = changed;
    if (changed != rows || sqlite_changed != rows)
      return Fail("Update Field and SQLite's UPDATE changed different rows");
  }
  const double update = Median(updates), update_sqlite = Median(sqlite_updates);

  std::printf("record search over %d accounts, beside SQLite (ms)\n", records);
  std::printf("  Find, Contains Text over Notes, no match: %8.1f   SQLite LIKE scan %8.1f  "
              "ratio %.2f (goal: at most 3)\n",
              find, find_sqlite, find / find_sqlite);
  std::printf("    rows found: engine 0, SQLite 0\n");
  std::printf("    of which the Find dialog (the command with it cancelled) %.1f; the rest %.1f, "
              "ratio %.2f\n",
              dialog, find - dialog, (find - dialog) / find_sqlite);
  std::printf("  Update Field, %lld records, written:      %8.1f   SQLite UPDATE    %8.1f  "
              "ratio %.2f (goal: at most 3)\n",
              static_cast<long long>(rows), update, update_sqlite, update / update_sqlite);
  std::printf("    rows changed (last run): engine %lld, SQLite %lld\n",
              static_cast<long long>(engine_changed), static_cast<long long>(sqlite_changed));
  std::printf("    Update Field %.1f + its changes written and synced %.1f (medians); runs %.1f "
              "%.1f %.1f (the first adds the new value to its lookup list); cpu time %.1f, "
              "SQLite's %.1f, ratio %.2f\n",
              Median(replaces), Median(writes), updates[0], updates[1], updates[2], Median(cpus),
              Median(sqlite_cpus), Median(cpus) / Median(sqlite_cpus));
  std::printf("ratio find sqlite %.3f\nratio update sqlite %.3f\n", find / find_sqlite,
              update / update_sqlite);
  dm.CloseDatabase();
  sqlite3_close(db);
  return 0;
}
