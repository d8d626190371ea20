// Start-up of the program over a user file of 100,000 accounts, in-process
// on the screenless platform: the file is made once (with the program's own
// tables, the records written straight through the table's storage), then
// a fresh program opens it and shows its window with the grid's first rows
// painted. Prints each step in milliseconds and the grid's record reads.
//
// Usage: app_startup_bench [work folder] (default: the temporary folder)
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QTableView>

#include "app/accounts_model.h"
#include "app/app_globals.h"
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/program.h"
#include "base/collation.h"
#include "bench/accounts_workload.h"
#include "bench/app_user_file.h"
#include "engine/data_manager.h"
#include "engine/engine_state.h"
#include "engine/stored_bytes.h"
#include "platform/stream.h"

int main(int argc, char** argv) {
  using namespace vl;
  using namespace vl::bench;
  const AppBench bench(argc, argv, "app_startup_bench");
  const std::string& file = bench.File();

  Stopwatch watch;
  TProgram program({});
  const double create = watch.Lap();
  TDM& dm = program.Dm();
  TMain& main = program.Main();
  if (!dm.OpenUserFile(file, kUserFilePassword, false, nullptr)) return 1;
  const double open = watch.Lap();
  CurrentFile = file;
  main.resize(1280, 800);
  main.show();
  main.LoadGridLayout();
  main.ApplyViewSettings(true);
  const double lists_and_window = watch.Lap();
  main.Grid->viewport()->grab();
  const double paint = watch.Lap();
  // The engine's share alone, on a second program: connect and open the
  // two tables.
  dm.CloseDatabase();
  std::string detail;
  watch.Lap();
  if (dm.OpenDatabaseFile(file, kUserFilePassword, false, detail) != odrOpened) return 1;
  dm.Accounts.SetIndexName("Account Name");
  dm.Accounts.Open();
  dm.LookupLists.Open();
  const double engine = watch.Lap();
  const double total = create + open + lists_and_window + paint;
  std::printf("app start-up over %d accounts (ms)\n", kAccounts);
  std::printf("  data module and window created  %8.1f\n", create);
  std::printf("  file opened (checks, connect, tables, lists) %8.1f\n", open);
  std::printf("    of which the engine's connect and tables %8.1f (measured again)\n", engine);
  std::printf("  window laid out, lists read     %8.1f\n", lists_and_window);
  std::printf("  grid's first rows painted       %8.1f  (%ld record reads)\n", paint,
              main.GridModel->Reads());
  std::printf("  total                           %8.1f  (goal: under 1000)\n", total);
  // No figure is the difference of two runs: the second opening finds the
  // file in the page cache, so a difference can even come out negative.
  std::printf("  program's own steps             %8.1f  (goal: under 150)\n",
              create + lists_and_window + paint);
  dm.CloseDatabase();
  return 0;
}
