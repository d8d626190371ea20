// Deleting selected rows in the program: a user file of 100,000 accounts,
// the main window offscreen at 1280 x 800 on the name order, a block of
// 10,000 rows in the middle selected and then all rows, each deleted
// through the window's own Delete command (the question answered Yes),
// timed from the command to the grid painted again. Beside it the engine's
// own delete of the same records on a fresh copy of the file: a table on
// the record-id order, each record found by its id and deleted, then the
// same one commit. Prints both sides and "ratio delete_selected engine
// VALUE" (the larger of the two ratios); fails when a side leaves another
// number of records than it should.
//
// Usage: delete_selected_bench [work folder] — the folder is made afresh.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>

#include "app/accounts_model.h"
#include "app/app_globals.h"
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/program.h"
#include "bench/accounts_workload.h"
#include "bench/app_user_file.h"
#include "engine/data_manager.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "lib/ui/message_dialogs.h"

namespace vl::bench {
namespace {

struct Run {
  double ms = 0;
  int32_t left = -1;  // records of the table afterwards
};

// The program's delete of `count` rows (all rows when count is the table's
// size); the deleted records' ids go to ids.
Run ProgramDelete(const std::string& file, int count, std::vector<uint32_t>& ids) {
  TProgram program({});
  TDM& dm = program.Dm();
  TMain& main = program.Main();
  if (!dm.OpenUserFile(file, kUserFilePassword, false, nullptr)) std::exit(1);
  CurrentFile = file;
  main.resize(1280, 800);
  main.show();
  main.LoadGridLayout();
  main.ApplyViewSettings(true);
  QApplication::processEvents();
  main.grab();
  QTableView& grid = *main.Grid;
  const int rows = main.GridModel->rowCount();
  const int first = count >= rows ? 0 : (rows - count) / 2;
  if (count >= rows) {
    grid.selectAll();
  } else {
    const QModelIndex top = main.GridModel->index(first, 0);
    grid.setCurrentIndex(top);
    grid.selectionModel()->select(
        QItemSelection(top, main.GridModel->index(first + count - 1, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  ids.clear();
  for (int row = first; row < first + std::min(count, rows); ++row)
    ids.push_back(dm.Accounts.RecordIdAt(row));
  NextMessageAnswers answers;
  answers.Add(mrYes);
  Stopwatch watch;
  main.actnDeleteRecord->trigger();
  QApplication::processEvents();
  main.grab();
  Run run;
  run.ms = watch.Lap();
  run.left = dm.Accounts.DataManager()->RecordCount();
  dm.CloseDatabase();
  return run;
}

// The engine's delete of the same records: each found by its id on the
// record-id order and deleted, in one command with one commit.
Run EngineDelete(const std::string& file, const std::vector<uint32_t>& ids) {
  TProgram program({});
  TDM& dm = program.Dm();
  std::string detail;
  if (dm.OpenDatabaseFile(file, kUserFilePassword, false, detail) != odrOpened) std::exit(1);
  TQuorTable table;
  table.SetDatabaseName(dm.QuorDatabase1.DatabaseName());
  table.SetTableName("Accounts");
  table.Open();
  Stopwatch watch;
  // One command with one commit at its end, as the program's delete runs:
  // no commit of a burst in between.
  RunUserFileChange(dm.QuorDatabase1, [&] {
    for (uint32_t id : ids) {
      const int32_t pos = table.FindRecordById(id);
      if (pos < 0) continue;
      table.SetRecNo(pos + 1);
      table.Delete();
    }
  });
  Run run;
  run.ms = watch.Lap();
  run.left = table.DataManager()->RecordCount();
  table.Close();
  dm.CloseDatabase();
  return run;
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl;
  using namespace vl::bench;
  const AppBench bench(argc, argv, "delete_selected_bench");
  std::printf("deleting selected rows of %d accounts (ms, from the command to the grid "
              "painted)\n",
              kAccounts);
  double worst = 0;
  bool ok = true;
  for (const int count : {10000, kAccounts}) {
    const std::filesystem::path program_file = bench.Folder() / "program.vltlgr";
    const std::filesystem::path engine_file = bench.Folder() / "engine.vltlgr";
    std::filesystem::copy_file(bench.File(), program_file,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(bench.File(), engine_file,
                               std::filesystem::copy_options::overwrite_existing);
    std::vector<uint32_t> ids;
    const Run program = ProgramDelete(program_file.string(), count, ids);
    ShutDownTableEngine();
    const Run engine = EngineDelete(engine_file.string(), ids);
    ShutDownTableEngine();
    const double ratio = program.ms / engine.ms;
    worst = std::max(worst, ratio);
    std::printf("  %6d rows: program %9.1f  engine %9.1f  ratio %.2f  (records left %d, %d)\n",
                count, program.ms, engine.ms, ratio, program.left, engine.left);
    const int32_t expected = kAccounts - static_cast<int32_t>(ids.size());
    if (static_cast<int>(ids.size()) != count || program.left != expected ||
        engine.left != expected)
      ok = false;
  }
  std::printf("ratio delete_selected engine %.2f\n", worst);
  if (!ok) {
    std::fprintf(stderr, "delete_selected_bench: a side deleted other records than selected\n");
    return 1;
  }
  return 0;
}
