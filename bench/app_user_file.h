// A user file of the Accounts workload for the programs that run the
// application in-process on the screenless platform: the environment (HOME
// and the settings folder inside a work folder, a QApplication), and the
// file made once with the program's own tables, its records written
// straight through the table's storage (AppBench does all of it).
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "base/collation.h"

#include "app/data_module.h"
#include "app/program.h"
#include "bench/account_record.h"
#include "bench/accounts_workload.h"
#include "engine/data_manager.h"
#include "engine/engine_state.h"
#include "platform/stream.h"

namespace vl::bench {

inline constexpr const char* kUserFilePassword = "correct horse battery";

// The work folder (argv[1] or one in the temporary folder) made afresh,
// with HOME and the settings inside it and the screenless platform unless
// another was chosen.
inline std::filesystem::path PrepareAppFolder(int argc, char** argv, const char* name) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "home");
  setenv("HOME", (folder / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "home/.config").c_str(), 1);
  return folder;
}

// Writes the first `count` accounts of MakeAccounts into a new user file.
inline void MakeUserFile(const std::string& file, int count = kAccounts) {
  TProgram program({});
  TDM& dm = program.Dm();
  if (!dm.OpenUserFile(file, kUserFilePassword, true, nullptr)) std::exit(1);
  TQuorDataManager* m = dm.Accounts.DataManager();
  const TRecordLayout& layout = m->Layout();
  const std::vector<Account> accounts = MakeAccounts(count);
  std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()));
  enum Field { kCategory, kType, kName, kLogin, kPassword, kUrl, kNotes, kJoined, kEdited };
  for (int i = 0; i < count; ++i) {
    const Account& a = accounts[static_cast<size_t>(i)];
    PutAccountTexts(layout, record, a, static_cast<uint32_t>(i + 1));
    for (int field = 0; field < layout.FieldCount(); ++field)
      layout.SetNull(record.data(), field, field >= kUrl);
    m->AddRecord(record.data(), 0);
    m->tvAddBLOBRecord();
    TMemoryStream url;
    url.WriteText(a.url);
    m->WriteBLOBValue(&url, kUrl, m->RecordCount() - 1);
    layout.SetNull(record.data(), kUrl, false);
    if (!a.notes.empty()) {
      TMemoryStream notes;
      notes.WriteText(a.notes);
      m->WriteBLOBValue(&notes, kNotes, m->RecordCount() - 1);
      layout.SetNull(record.data(), kNotes, false);
    }
    m->UpdateRecord(record.data(), 0, m->RecordCount() - 1);
  }
  dm.CloseDatabase();
}

// The median of the figures (0 for none).
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// What a benchmark of the program sets up first: the work folder (argv[1]
// or one in the temporary folder), the application, the en_US collation
// and the user file (File) of `count` accounts, with the engine shut down
// again so that the program under test opens it afresh.
class AppBench {
 public:
  AppBench(int argc, char** argv, const char* name, int count = kAccounts)
      : folder_(PrepareAppFolder(argc, argv, (std::string("vl_") + name).c_str())),
        name_(name),
        argv_{name_.data(), nullptr},
        app_(std::make_unique<QApplication>(argc_, argv_)) {
    InitCollation("en_US");
    file_ = (folder_ / "accounts.vltlgr").string();
    MakeUserFile(file_, count);
    ShutDownTableEngine();
  }
  const std::filesystem::path& Folder() const { return folder_; }
  const std::string& File() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::string name_;
  int argc_ = 1;
  char* argv_[2];
  std::unique_ptr<QApplication> app_;
  std::string file_;
};

}  // namespace vl::bench
