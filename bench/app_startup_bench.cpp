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
#include "engine/data_manager.h"
#include "engine/engine_state.h"
#include "engine/stored_bytes.h"
#include "platform/stream.h"

namespace vl::bench {
namespace {

constexpr const char* kPassword = "correct horse battery";

void MakeUserFile(const std::string& file) {
  TProgram program({});
  TDM& dm = program.Dm();
  if (!dm.OpenUserFile(file, kPassword, true, nullptr)) std::exit(1);
  TQuorDataManager* m = dm.Accounts.DataManager();
  const TRecordLayout& layout = m->Layout();
  const std::vector<Account> accounts = MakeAccounts();
  std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()));
  enum Field { kCategory, kType, kName, kLogin, kPassword, kUrl, kNotes, kJoined, kEdited };
  for (int i = 0; i < kAccounts; ++i) {
    const Account& a = accounts[static_cast<size_t>(i)];
    std::memset(record.data(), 0, record.size());
    layout.SetRecordId(record.data(), static_cast<uint32_t>(i + 1));
    auto text = [&](int field, const std::string& value) {
      std::memcpy(record.data() + layout.FieldOffset(field), value.data(),
                  std::min<size_t>(value.size(), layout.FieldSize(field) - 1));
    };
    text(kCategory, a.category);
    text(kType, a.type);
    text(kName, a.name);
    text(kLogin, a.login);
    text(kPassword, a.password);
    for (int field = 0; field < layout.FieldCount(); ++field)
      layout.SetNull(record.data(), field, field >= kUrl);
    m->AddRecord(record.data(), 0);
    m->tvAddBLOBRecord();
    TMemoryStream url;
    url.WriteText(a.url);
    m->WriteBLOBValue(&url, kUrl, m->RecordCount() - 1);
    layout.SetNull(record.data(), kUrl, false);
    m->UpdateRecord(record.data(), 0, m->RecordCount() - 1);
  }
  dm.CloseDatabase();
}

}  // namespace
}  // namespace vl::bench

int main(int argc, char** argv) {
  using namespace vl;
  using namespace vl::bench;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::temp_directory_path() / "vl_app_startup_bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "home");
  setenv("HOME", (folder / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "home/.config").c_str(), 1);
  int qt_argc = 1;
  char name[] = "app_startup_bench";
  char* qt_argv[] = {name, nullptr};
  QApplication app(qt_argc, qt_argv);
  InitCollation("en_US");
  const std::string file = (folder / "accounts.vltlgr").string();
  MakeUserFile(file);
  ShutDownTableEngine();

  Stopwatch watch;
  TProgram program({});
  const double create = watch.Lap();
  TDM& dm = program.Dm();
  TMain& main = program.Main();
  if (!dm.OpenUserFile(file, kPassword, false, nullptr)) return 1;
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
  if (dm.OpenDatabaseFile(file, kPassword, false, detail) != odrOpened) return 1;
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
  // The program's checks inside the file's opening are the difference of
  // two runs; shown apart, as they are within the engine's own variance.
  std::printf("  program's own steps             %8.1f  (goal: under 150)\n",
              create + lists_and_window + paint);
  std::printf("  program's checks while opening  %8.1f  (opening minus the engine's run)\n",
              open - engine);
  dm.CloseDatabase();
  return 0;
}
