// The main window's grid over a user file of 100,000 accounts, offscreen at
// 1280 x 800, rendered after every step: page down from the top to the
// bottom, jumps to the end and back, a sort switch and a filter change.
// Prints milliseconds per step (median and maximum of the pages) and the
// model's record reads per paint, which must follow the rows painted, not
// the table.
//
// Usage: grid_scroll_bench [work folder] (default: the temporary folder)
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

#include "app/accounts_model.h"
#include "app/app_globals.h"
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/program.h"
#include "base/collation.h"
#include "bench/accounts_workload.h"
#include "bench/app_user_file.h"
#include "engine/engine_state.h"

namespace vl::bench {
namespace {

void Key(QTableView& grid, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(&grid, &press);
}

// Paints the window as the screen would get it.
void Render(TMain& main) {
  QApplication::processEvents();
  main.grab();
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl;
  using namespace vl::bench;
  const AppBench bench(argc, argv, "grid_scroll_bench");
  const std::string& file = bench.File();

  TProgram program({});
  TDM& dm = program.Dm();
  TMain& main = program.Main();
  if (!dm.OpenUserFile(file, kUserFilePassword, false, nullptr)) return 1;
  CurrentFile = file;
  main.resize(1280, 800);
  main.show();
  main.LoadGridLayout();
  main.ApplyViewSettings(true);
  dm.Accounts.First();
  QTableView& grid = *main.Grid;
  grid.setFocus();
  Render(main);
  const int rows_shown = grid.viewport()->height() / grid.verticalHeader()->defaultSectionSize();

  Stopwatch watch;
  std::vector<double> pages;
  std::vector<long> reads;
  const int rows = main.GridModel->rowCount();
  long last_reads = main.GridModel->Reads();
  while (grid.currentIndex().row() < rows - 1) {
    watch.Lap();
    Key(grid, Qt::Key_PageDown);
    Render(main);
    pages.push_back(watch.Lap());
    reads.push_back(main.GridModel->Reads() - last_reads);
    last_reads = main.GridModel->Reads();
  }
  auto step = [&](auto&& run) {
    const long before = main.GridModel->Reads();
    watch.Lap();
    run();
    Render(main);
    const double ms = watch.Lap();
    return std::pair<double, long>(ms, main.GridModel->Reads() - before);
  };
  const auto home = step([&] { Key(grid, Qt::Key_Home, Qt::ControlModifier); });
  const auto end = step([&] { Key(grid, Qt::Key_End, Qt::ControlModifier); });
  const auto home2 = step([&] { Key(grid, Qt::Key_Home, Qt::ControlModifier); });
  const auto sort = step([&] { main.cbSortOrder->setCurrentText("Category"); });
  const auto filter = step([&] { main.cbAccountType->setCurrentText("Type 3"); });
  const auto unfilter = step([&] { main.cbAccountType->setCurrentIndex(0); });

  std::sort(reads.begin(), reads.end());
  std::printf("grid over %d accounts at 1280 x 800, %d rows in view (ms)\n", kAccounts, rows_shown);
  std::printf("  page down, top to bottom: %zu pages, median %.2f, max %.2f (goal: under 16 "
              "and 50)\n",
              pages.size(), Median(pages), *std::max_element(pages.begin(), pages.end()));
  std::printf("  record reads per page: median %ld, max %ld (cells in view: %d rows x %d "
              "columns)\n",
              reads[reads.size() / 2], reads.back(), rows_shown, main.GridModel->columnCount());
  std::printf("  to the start %.2f (%ld reads), to the end %.2f (%ld), back %.2f (%ld)\n",
              home.first, home.second, end.first, end.second, home2.first, home2.second);
  std::printf("  sort switch %.1f (%ld reads), filter %.1f (%ld), filter off %.1f (%ld) "
              "(goal: under 200)\n",
              sort.first, sort.second, filter.first, filter.second, unfilter.first,
              unfilter.second);
  dm.CloseDatabase();
  return 0;
}
