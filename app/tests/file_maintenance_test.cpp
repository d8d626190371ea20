// Compact, repair and password change of a user file through the main
// window's commands, answered through the seams: what the file holds
// afterwards, what is said, and that nothing else runs meanwhile.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "app/accounts_model.h"
#include "app/file_maintenance.h"
#include "app/progress_cancel_dlg.h"
#include "app/repair_copy.h"
#include "app/tray_icon.h"
#include "app/tests/damaged_file.h"
#include "engine/engine_dialogs.h"
#include "app/tests/file_size_limit.h"
#include "app/tests/program_fixture.h"
#include "engine/data_manager.h"
#include "lib/size_text.h"
#include "lib/ui/shell.h"
#include "platform/disk_space.h"
#include "platform/tests/umask_scope.h"
#include "store/folder_sync.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 400;

std::string Name(int i) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "acct%04d", i);
  return buffer;
}

void WriteBytes(const std::string& file_name, const std::string& bytes) {
  std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FileMaintenanceTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    file_ = NewFile("Vault", "pw");
    TAppTable& accounts = Dm().Accounts;
    for (int i = 0; i < kRecords; ++i) {
      accounts.Append();
      accounts.FieldByName("Account_Name").SetAsString(Name(i));
      accounts.FieldByName("Login_ID").SetAsString("user" + std::to_string(i));
      accounts.FieldByName("Password").SetAsString("secret" + std::to_string(i));
      accounts.FieldByName("Account_Type").SetAsString(i % 2 ? "Web Site" : "FTP Server");
      accounts.Post();
    }
    Main().ApplyViewSettings(true);
    Maintenance().Linger = [this](int ms) { lingered_.push_back(ms); };
  }

  TFileMaintenance& Maintenance() { return *Main().Maintenance; }
  std::string Current() { return Dm().Accounts.FieldByName("Account_Name").AsString(); }
  // Every account name, read through the second cursor.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    TAppTable& table = Dm().SearchTable;
    table.SetIndexName("");
    table.SetFilter("");
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
      out.push_back(table.FieldByName("Account_Name").AsString());
    table.Close();
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> AllNames() {
    std::vector<std::string> out;
    for (int i = 0; i < kRecords; ++i) out.push_back(Name(i));
    return out;
  }
  void GoTo(const std::string& name) {
    ASSERT_TRUE(Dm().Accounts.Locate("Account_Name", Variant(name), {}));
  }
  std::string LastMessage() {
    if (messages_.Requests().empty()) return {};
    const TMessageRequest& r = messages_.Requests().back();
    return r.content.empty() ? r.text : r.text + "|" + r.content;
  }
  void AnswerPasswords(const std::string& current, const std::string& next) {
    modal_.Add([=](QDialog& d) {
      auto& dialog = dynamic_cast<TCurrentPasswordDlg&>(d);
      dialog.edPassword->setText(QString::fromStdString(current));
      dialog.btnOK->click();
    });
    modal_.Add([=](QDialog& d) {
      auto& dialog = dynamic_cast<TChangePasswordDlg&>(d);
      dialog.edPassword->setText(QString::fromStdString(next));
      dialog.edPassword2->setText(QString::fromStdString(next));
      dialog.btnOK->click();
    });
  }
  bool OpensWith(const std::string& password) {
    return CheckSingleFilePassword(file_, password);
  }

  std::string file_;
  std::vector<int> lingered_;
};

TEST_F(FileMaintenanceTest, CompactionReopensAtTheRememberedRecord) {
  // Deletions leave free space for the compaction to drop.
  TAppTable& accounts = Dm().Accounts;
  std::vector<std::string> kept;
  for (int i = 0; i < kRecords; ++i) {
    if (i % 4 == 0) {
      GoTo(Name(i));
      accounts.Delete();
    } else {
      kept.push_back(Name(i));
    }
  }
  GoTo(Name(233));
  Dm().CloseDatabase();
  ASSERT_TRUE(Dm().OpenUserFile(file_, "pw", false, &Main()));
  Main().ApplyViewSettings(true);
  GoTo(Name(233));
  std::vector<int> gauge;
  Maintenance().OnProgressStep = [&](TProgressCancelDlg& dialog, double) {
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog.lbCaption->text(), "Compacting...");
    EXPECT_EQ(dialog.windowTitle(), "Compacting user file \"Vault.vltlgr\"");
    gauge.push_back(dialog.Indicator->value());
  };
  messages_.Add(mrYes);
  messages_.Add(mrOk);
  Main().actnCompactFile->trigger();
  ASSERT_EQ(messages_.Requests().size(), 2u);
  EXPECT_EQ(messages_.Requests()[0].text, "Compact File");
  EXPECT_EQ(LastMessage(), "User file compacted successfully.");
  ASSERT_TRUE(Dm().Connected());
  EXPECT_EQ(CurrentFile, file_);
  EXPECT_EQ(Current(), Name(233));
  EXPECT_EQ(Main().GridModel->rowCount(), static_cast<int>(kept.size()));
  EXPECT_EQ(Names(), kept);
  // How much the file shrinks depends on how many free pages the store
  // had; the store's own tests check what compaction drops.
  EXPECT_FALSE(gauge.empty());
  EXPECT_EQ(lingered_, std::vector<int>{TProgressCancelDlg::kLingerMilliseconds});
  EXPECT_FALSE(fs::exists(file_ + "_new"));
  EXPECT_TRUE(Main().actnCompactFile->isEnabled());
}

TEST_F(FileMaintenanceTest, CancelHalfWayLeavesTheFileAsItWasAndReopensIt) {
  GoTo(Name(17));
  std::string before;
  bool compared = false;
  Maintenance().OnProgressStep = [&](TProgressCancelDlg& dialog, double percent) {
    // The database is closed by the first step: that is the file to keep.
    if (before.empty()) before = Bytes(file_);
    if (percent >= 50 && !dialog.Cancelled) dialog.bnCancel->click();
    if (percent >= 100) {
      EXPECT_TRUE(Bytes(file_) == before);
      compared = true;
    }
  };
  messages_.Add(mrYes);
  messages_.Add(mrOk);
  Main().actnCompactFile->trigger();
  EXPECT_TRUE(compared);
  EXPECT_NE(LastMessage().find("cancelled. Original database file restored."), std::string::npos)
      << LastMessage();
  EXPECT_EQ(messages_.Requests().back().icon, TMessageIcon::Warning);
  ASSERT_TRUE(Dm().Connected());
  EXPECT_EQ(CurrentFile, file_);
  EXPECT_EQ(Current(), Name(17));
  EXPECT_EQ(Names(), AllNames());
  EXPECT_FALSE(fs::exists(file_ + "_new"));
}

TEST_F(FileMaintenanceTest, AFailingWriteLeavesTheOriginalOpenAndOpenable) {
  for (const char* command : {"compact", "password"}) {
    SCOPED_TRACE(command);
    GoTo(Name(99));
    Dm().CloseDatabase();
    ASSERT_TRUE(Dm().OpenUserFile(file_, "pw", false, &Main()));
    Main().ApplyViewSettings(true);
    GoTo(Name(99));
    std::unique_ptr<FileSizeLimit> limit;
    std::string before;
    Maintenance().OnProgressStep = [&](TProgressCancelDlg&, double percent) {
      if (!limit) {
        before = Bytes(file_);
        limit = std::make_unique<FileSizeLimit>(fs::file_size(file_) / 3);
      }
      if (percent >= 100) limit->Lift();
    };
    messages_.Add(mrYes);
    messages_.Add(mrOk);
    if (std::string(command) == "compact") {
      Main().actnCompactFile->trigger();
      EXPECT_NE(LastMessage().find("There were errors when attempting to compact the user file"),
                std::string::npos)
          << LastMessage();
    } else {
      AnswerPasswords("pw", "other");
      Main().actnChangePassword->trigger();
      EXPECT_NE(LastMessage().find("Errors occurred while changing database password. Original "
                                   "file restored. Password not changed."),
                std::string::npos)
          << LastMessage();
    }
    if (limit) limit->Lift();
    ASSERT_TRUE(limit != nullptr);
    EXPECT_TRUE(OpensWith("pw"));
    EXPECT_FALSE(OpensWith("other"));
    ASSERT_TRUE(Dm().Connected());
    EXPECT_EQ(CurrentFile, file_);
    EXPECT_EQ(Current(), Name(99));
    EXPECT_EQ(Names(), AllNames());
    EXPECT_FALSE(fs::exists(file_ + "_new"));
  }
}

TEST_F(FileMaintenanceTest, PasswordChangeReopensWithTheNewPassword) {
  GoTo(Name(5));
  messages_.Add(mrYes);
  messages_.Add(mrOk);
  AnswerPasswords("pw", "n3w pass");
  Main().actnChangePassword->trigger();
  EXPECT_EQ(LastMessage(), "Password changed successfully.");
  ASSERT_TRUE(Dm().Connected());
  EXPECT_EQ(Dm().QuorDatabase1.Password(), "n3w pass");
  EXPECT_EQ(Current(), Name(5));
  EXPECT_TRUE(OpensWith("n3w pass"));
  EXPECT_FALSE(OpensWith("pw"));
  EXPECT_EQ(Names(), AllNames());
}

TEST_F(FileMaintenanceTest, TheSamePasswordOrAnAbortedOneLeavesTheFileUntouched) {
  struct Case {
    std::string new_password;  // empty: the new-password dialog is cancelled
    std::string instruction, content;
  };
  const Case cases[] = {
      {"pw", "Change Password",
       "The new password you entered exactly matches the old one.\r\nPassword change will not "
       "be performed."},
      {"", "Password Change Aborted", "The original password is still active."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    const std::string before = Bytes(file_);
    messages_.Add(mrYes);
    messages_.Add(mrOk);
    if (c.new_password.empty()) {
      modal_.Add([](QDialog& d) {
        dynamic_cast<TCurrentPasswordDlg&>(d).edPassword->setText("pw");
        dynamic_cast<TCurrentPasswordDlg&>(d).btnOK->click();
      });
      AnswerCancel();
    } else {
      AnswerPasswords("pw", c.new_password);
    }
    Main().actnChangePassword->trigger();
    EXPECT_EQ(messages_.Requests().back().text, c.instruction);
    EXPECT_EQ(messages_.Requests().back().content, c.content);
    EXPECT_TRUE(Bytes(file_) == before);
    EXPECT_TRUE(Dm().Connected());
    EXPECT_TRUE(lingered_.empty());  // no operation ran
  }
}

TEST_F(FileMaintenanceTest, AnsweringNoChangesNothing) {
  Dm().SaveSettings();
  const std::string grid_before = Bytes(GridSettingsFileName);
  const std::string settings_before = Bytes(SettingsFileName);
  for (QAction* action :
       {Main().actnCompactFile, Main().actnRepairFile, Main().actnChangePassword}) {
    SCOPED_TRACE(action->text().toStdString());
    const int runs = modal_.Runs();
    messages_.Add(mrNo);
    action->trigger();
    EXPECT_EQ(modal_.Runs(), runs);
    EXPECT_TRUE(Dm().Connected());
  }
  EXPECT_TRUE(Bytes(GridSettingsFileName) == grid_before);
  EXPECT_TRUE(Bytes(SettingsFileName) == settings_before);
}

TEST_F(FileMaintenanceTest, WhileAnOperationRunsNoCommandRunsAndACloseWaits) {
  bool checked = false;
  Maintenance().OnProgressStep = [&](TProgressCancelDlg&, double) {
    if (checked) return;
    checked = true;
    const size_t messages = messages_.Requests().size();
    const int runs = modal_.Runs();
    for (QAction* action : Main().findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
      EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
      action->trigger();
    }
    Main().UpdateActions();  // the idle update keeps them disabled
    EXPECT_FALSE(Main().actnOpenFile->isEnabled());
    // The tray's commands wait too.
    EXPECT_FALSE(Main().Tray->popTray()->isEnabled());
    EXPECT_FALSE(Main().Tray->miRestore->isEnabled());
    EXPECT_FALSE(Main().Tray->miExit->isEnabled());
    EXPECT_FALSE(Main().close());
    EXPECT_EQ(messages_.Requests().size(), messages);
    EXPECT_EQ(modal_.Runs(), runs);
    EXPECT_FALSE(Dm().Connected());
  };
  int changes = 0;
  auto window_hook = Maintenance().OnRunningChanged;
  Maintenance().OnRunningChanged = [&](bool running) {
    ++changes;
    window_hook(running);
  };
  messages_.Add(mrYes);
  messages_.Add(mrOk);
  Main().actnCompactFile->trigger();
  EXPECT_TRUE(checked);
  EXPECT_TRUE(Main().Tray->miExit->isEnabled());
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(LastMessage(), "User file compacted successfully.");
  ASSERT_TRUE(Dm().Connected());
  EXPECT_TRUE(Main().actnOpenFile->isEnabled());
  // The held close is carried out once the command has ended.
  QCoreApplication::processEvents();
  EXPECT_FALSE(Dm().Connected());
}

TEST_F(FileMaintenanceTest, RepairKeepsACopyAndLeavesAFileThatOpens) {
  Main().CloseUserFile();
  const std::string sound = Bytes(file_);
  // A table that a damaged directory page leaves unreadable asks for a
  // password: refused here rather than waiting for an answer.
  TEngineDialogs refusing;
  struct Answering {
    TEngineDialogs& program = EngineDialogs();
    explicit Answering(TEngineDialogs* dialogs) { SetEngineDialogs(dialogs); }
    ~Answering() { SetEngineDialogs(&program); }
  } answering(&refusing);
  for (Damage damage : {Damage::TablePage, Damage::DirectoryPage}) {
    SCOPED_TRACE(static_cast<int>(damage));
    Main().CloseUserFile();
    // Each kind of damage on the file as the program wrote it.
    WriteBytes(file_, sound);
    if (damage == Damage::DirectoryPage) {
      // The damaged page is the directory's last: it holds spare files
      // only. (Losing the item of a table's file there loses the table.)
      TQSingleFileSystem store(file_, 0x22, false, "pw", "", "", 4096, 2, -1);
      const int32_t per_page = (store.PageFile().PageSize() - 32) / 512;
      for (int i = store.Directory().ItemCount(); i % per_page != 0 || i < 3 * per_page; ++i) {
        const int32_t h = store.FileOpen("spare" + std::to_string(i), TQSingleFileSystem::kCreateMode);
        ASSERT_GE(h, 0);
        store.FileWrite(h, "x", 1);
        store.FileClose(h);
      }
    }
    const int64_t offset = DamageOffset(file_, damage);
    FlipByte(file_, offset);
    const std::string damaged = Bytes(file_);
    const std::string copy = TFileMaintenance::RepairCopyName(file_);
    messages_.Add(mrYes);  // the results' OK is the answer of a box without answers
    AnswerOpenFile("pw", file_);
    Main().actnRepairFile->trigger();
    EXPECT_NE(LastMessage().find(copy), std::string::npos) << LastMessage();
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_TRUE(Bytes(copy) == damaged);
    EXPECT_TRUE(Dm().Connected()) << LastMessage();
    EXPECT_EQ(CurrentFile, file_);
    EXPECT_EQ(Dm().Setting("LastOpenFile"), file_);
    // A damaged record page costs at most its records; a damaged directory
    // page may cost the items on it.
    if (damage == Damage::TablePage) {
      // The store salvages the page's bytes; the records they garble fail
      // their own check and are named as lost, not kept as data.
      EXPECT_NE(LastMessage().find("Invalid record #"), std::string::npos) << LastMessage();
      EXPECT_GT(Main().GridModel->rowCount(), kRecords / 2);
    }
    // The repaired file opens afresh too.
    Main().CloseUserFile();
    EXPECT_TRUE(Dm().OpenUserFile(file_, "pw", false, &Main())) << LastMessage();
    Main().ApplyViewSettings(true);
  }
}

// Watches the names the repair's copy goes through: the copy's name must
// appear only for a complete copy, synced, and a leftover temporary copy
// must be gone first.
class CopyNameWatch : public TFolderEntries {
 public:
  CopyNameWatch(std::string file, std::string copy, std::string original)
      : file_(std::move(file)), copy_(std::move(copy)), original_(std::move(original)) {}
  bool Rename(const std::string& from, const std::string& to, bool replace) override {
    if (to == copy_) {
      renamed = true;
      EXPECT_FALSE(replace);
      EXPECT_EQ(from, file_ + kRepairCopyTemporarySuffix);
      EXPECT_FALSE(fs::exists(to));
      EXPECT_TRUE(ReadBytes(from) == original_);
      if (fail_rename) return false;
    }
    return TFolderEntries::Rename(from, to, replace);
  }
  bool Sync(const std::string& folder) override {
    if (renamed && !synced_after_rename) synced_after_rename = folder == fs::path(file_).parent_path();
    return TFolderEntries::Sync(folder);
  }
  bool fail_rename = false;
  bool renamed = false;
  bool synced_after_rename = false;

 private:
  std::string file_, copy_, original_;
};

TEST_F(FileMaintenanceTest, TheRepairCopyHasItsNameOnlyWhenCompleteAndLeftoversGo) {
  const std::string temporary = file_ + kRepairCopyTemporarySuffix;
  for (bool fail_rename : {false, true}) {
    SCOPED_TRACE(fail_rename);
    Main().CloseUserFile();
    // What a kill during an earlier copy left: a part of the file.
    WriteBytes(temporary, Bytes(file_).substr(0, 3000));
    const std::string original = Bytes(file_);
    const std::string copy = TFileMaintenance::RepairCopyName(file_);
    CopyNameWatch watch(file_, copy, original);
    watch.fail_rename = fail_rename;
    TFolderEntriesScope scope(watch);
    messages_.Add(mrYes);
    AnswerOpenFile("pw", file_);
    Main().actnRepairFile->trigger();
    EXPECT_TRUE(watch.renamed);
    EXPECT_FALSE(fs::exists(temporary));
    if (fail_rename) {
      // No copy, no repair.
      EXPECT_NE(LastMessage().find("a copy of it could not be made first"), std::string::npos)
          << LastMessage();
      EXPECT_FALSE(fs::exists(copy));
      EXPECT_TRUE(Bytes(file_) == original);
    } else {
      EXPECT_TRUE(watch.synced_after_rename);
      EXPECT_TRUE(Bytes(copy) == original);
      EXPECT_EQ(LastMessage().rfind("User file repaired successfully.", 0), 0u) << LastMessage();
    }
  }
  // Opening the user file removes a leftover too.
  Main().CloseUserFile();
  WriteBytes(temporary, "part");
  ASSERT_TRUE(Dm().OpenUserFile(file_, "pw", false, &Main()));
  EXPECT_FALSE(fs::exists(temporary));
}

// The disk space that the files of a folder take (holes take none).
int64_t DiskUse(const std::string& folder) {
  int64_t bytes = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) == 0) bytes += int64_t{st.st_blocks} * 512;
  }
  return bytes;
}

// Watches the disk space of the user file's folder whenever a new store is
// about to take the file's name, the moment the folder holds the most.
class SwapWatch : public TFolderEntries {
 public:
  explicit SwapWatch(std::string folder) : folder_(std::move(folder)) {}
  bool Rename(const std::string& from, const std::string& to, bool replace) override {
    if (from.ends_with("_new")) {
      ++swaps;
      peak = std::max(peak, DiskUse(folder_));
    }
    return TFolderEntries::Rename(from, to, replace);
  }
  int swaps = 0;
  int64_t peak = 0;

 private:
  std::string folder_;
};

// The repair holds the kept copy and one new store at a time beside the
// file: the tables that it rebuilds inside the repaired store leave their
// old pages there, and those take no room while the last compaction
// copies the rest.
TEST_F(FileMaintenanceTest, TheRepairTakesRoomForTheCopyAndOneNewStore) {
  Main().CloseUserFile();
  const auto size = static_cast<int64_t>(fs::file_size(file_));
  SwapWatch watch(Documents());
  TFolderEntriesScope scope(watch);
  messages_.Add(mrYes);
  AnswerOpenFile("pw", file_);
  Main().actnRepairFile->trigger();
  EXPECT_EQ(LastMessage().rfind("User file repaired successfully.", 0), 0u) << LastMessage();
  // The store's rebuild, then its compaction.
  EXPECT_EQ(watch.swaps, 2);
  EXPECT_LE(watch.peak, 3 * size + size / 8) << "file " << size << " bytes";
  EXPECT_LE(RepairRoomNeeded(size), 2 * size);
}

TEST_F(FileMaintenanceTest, CancelledRepairPutsTheFileBackAsItWas) {
  // In the store's copy, once the store is swapped, and between tables.
  for (double cancel_at : {10.0, 50.0, 75.0}) {
    SCOPED_TRACE(cancel_at);
    GoTo(Name(17));
    std::string before;
    bool cancelled = false;
    Maintenance().OnProgressStep = [&](TProgressCancelDlg& dialog, double percent) {
      // The database is closed and the copy kept by the first step.
      if (before.empty()) before = Bytes(file_);
      if (dialog.lbCaption->text() == "Repairing..." && percent >= cancel_at &&
          !dialog.Cancelled) {
        dialog.bnCancel->click();
        cancelled = true;
      }
    };
    const std::string copy = TFileMaintenance::RepairCopyName(file_);
    messages_.Add(mrYes);
    AnswerOpenFile("pw", file_);
    Main().actnRepairFile->trigger();
    Maintenance().OnProgressStep = nullptr;
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(LastMessage(), "RepairDatabase cancelled. Original database file restored.");
    ASSERT_TRUE(Dm().Connected());
    EXPECT_EQ(CurrentFile, file_);
    EXPECT_EQ(Names(), AllNames());
    Main().CloseUserFile();
    EXPECT_TRUE(Bytes(file_) == before);
    // The copy went back in the file's place: nothing else is left.
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(file_ + "_new"));
    ASSERT_TRUE(Dm().OpenUserFile(file_, "pw", false, &Main()));
    Main().ApplyViewSettings(true);
  }
}

// The copy of a large file takes a while: the progress window is up from
// its first byte, and its Cancel stops the copy, leaving no part of it.
TEST_F(FileMaintenanceTest, TheProgressWindowIsUpWhileTheCopyIsMade) {
  const std::string copy = TFileMaintenance::RepairCopyName(file_);
  const std::string temporary = file_ + kRepairCopyTemporarySuffix;
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    struct Step {
      std::string caption;
      bool shown;
      bool copy_named;
    };
    std::vector<Step> steps;
    Maintenance().OnProgressStep = [&](TProgressCancelDlg& dialog, double) {
      steps.push_back({dialog.lbCaption->text().toStdString(), dialog.isVisible(), fs::exists(copy)});
      if (cancel) dialog.bnCancel->click();
    };
    Main().CloseUserFile();
    const std::string before = Bytes(file_);
    ASSERT_TRUE(Dm().OpenUserFile(file_, "pw", false, &Main()));
    CurrentFile = file_;
    Main().ApplyViewSettings(true);
    messages_.Add(mrYes);
    AnswerOpenFile("pw", file_);
    Main().actnRepairFile->trigger();
    Maintenance().OnProgressStep = nullptr;
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().caption, "Keeping a copy of the file...");
    EXPECT_TRUE(steps.front().shown);
    EXPECT_FALSE(steps.front().copy_named);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(Dm().Connected()) << LastMessage();
    EXPECT_EQ(CurrentFile, file_);
    if (cancel) {
      EXPECT_EQ(steps.size(), 1u);
      EXPECT_EQ(LastMessage(), "Repair cancelled. The user file was not changed.");
      EXPECT_FALSE(fs::exists(copy));
      Main().CloseUserFile();
      EXPECT_TRUE(Bytes(file_) == before);
      ASSERT_TRUE(Dm().OpenUserFile(file_, "pw", false, &Main()));
      Main().ApplyViewSettings(true);
      continue;
    }
    // The copy is whole, with its name, before the repair's first step.
    const auto repairing = std::find_if(steps.begin(), steps.end(),
                                        [](const Step& s) { return s.caption == "Repairing..."; });
    ASSERT_NE(repairing, steps.end());
    EXPECT_TRUE(repairing->copy_named);
    EXPECT_TRUE(Bytes(copy) == before);
    EXPECT_EQ(LastMessage().rfind("User file repaired successfully.", 0), 0u) << LastMessage();
    fs::remove(copy);
  }
}

// The room is checked before anything closes or is written, and the
// refusal says how much is needed and how much is free.
TEST_F(FileMaintenanceTest, ARepairWithoutRoomSaysHowMuchAndChangesNothing) {
  struct RealRoom {
    ~RealRoom() { SetFreeDiskSpaceForTesting(-1); }
  } real_room;
  const std::string copy = TFileMaintenance::RepairCopyName(file_);
  // Free: nothing, a byte short, just enough.
  for (const int64_t short_by : {int64_t{-1}, int64_t{1}, int64_t{0}}) {
    SCOPED_TRACE(short_by);
    const auto needed = RepairRoomNeeded(static_cast<int64_t>(fs::file_size(file_)));
    const int64_t free = short_by < 0 ? 0 : needed - short_by;
    SetFreeDiskSpaceForTesting(free);
    const std::string before = Bytes(file_);
    const size_t from = messages_.Requests().size();
    messages_.Add(mrYes);
    AnswerOpenFile("pw", file_);
    Main().actnRepairFile->trigger();
    EXPECT_TRUE(Dm().Connected()) << LastMessage();
    EXPECT_EQ(CurrentFile, file_);
    EXPECT_FALSE(fs::exists(file_ + kRepairCopyTemporarySuffix));
    if (free >= needed) {
      EXPECT_EQ(LastMessage().rfind("User file repaired successfully.", 0), 0u) << LastMessage();
      EXPECT_TRUE(fs::exists(copy));
      continue;
    }
    // The question, then the refusal alone.
    ASSERT_EQ(messages_.Requests().size(), from + 2);
    const std::string said = LastMessage();
    EXPECT_EQ(said.rfind("The user file was not repaired", 0), 0u) << said;
    EXPECT_NE(said.find(file_), std::string::npos) << said;
    EXPECT_NE(said.find("needs " + MegabytesText(needed)), std::string::npos) << said;
    EXPECT_NE(said.find(MegabytesText(free) + " are free"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(file_ + "_new"));
    EXPECT_TRUE(Bytes(file_) == before);
  }
}

TEST_F(FileMaintenanceTest, ARepairThatCannotRunSaysSoAndChangesNothing) {
  // A wrong password is said before anything is closed or copied.
  messages_.Add(mrYes);
  AnswerOpenFile("wrong", file_);
  Main().actnRepairFile->trigger();
  EXPECT_EQ(LastMessage(), "Incorrect password.");
  EXPECT_TRUE(Dm().Connected());
  EXPECT_EQ(CurrentFile, file_);
  EXPECT_FALSE(fs::exists(fs::path(file_).replace_filename("Vault (before repair).vltlgr")));
  // A file that is no user file: the repair's failure, said once, and no
  // file open.
  const std::string text_file = Documents() + "notes.vltlgr";
  WriteBytes(text_file, std::string(5000, 'x'));
  const size_t messages = messages_.Requests().size();
  messages_.Add(mrYes);
  AnswerOpenFile("pw", text_file);
  Main().actnRepairFile->trigger();
  // The question, then one message: the failure, the file, and that it was
  // left closed.
  ASSERT_EQ(messages_.Requests().size(), messages + 2);
  const std::string said = messages_.Requests()[messages + 1].text;
  EXPECT_EQ(said.rfind("Errors occurred while repairing", 0), 0u) << said;
  EXPECT_NE(said.find(text_file), std::string::npos) << said;
  EXPECT_NE(said.find(kClosedAfterFailure), std::string::npos) << said;
  EXPECT_FALSE(Dm().Connected());
  EXPECT_TRUE(CurrentFile.empty());
  EXPECT_EQ(Main().windowTitle().toStdString(), "Vaultledger");
  EXPECT_EQ(Main().GridModel->rowCount(), 0);
  EXPECT_FALSE(Main().actnCompactFile->isEnabled());
  EXPECT_TRUE(Main().actnRepairFile->isEnabled());
  EXPECT_TRUE(ReadBytes(text_file) == std::string(5000, 'x'));
}

TEST_F(FileMaintenanceTest, RepairOfAnotherFileLeavesThatFileOpen) {
  const std::string other = NewFile("Other", "op");
  Main().CloseUserFile();
  ASSERT_TRUE(Dm().OpenUserFile(file_, "pw", false, &Main()));
  CurrentFile = file_;
  messages_.Add(mrYes);
  AnswerOpenFile("op", other);
  messages_.Add(mrOk);
  Main().actnRepairFile->trigger();
  EXPECT_EQ(LastMessage().rfind("User file repaired successfully.", 0), 0u) << LastMessage();
  EXPECT_EQ(CurrentFile, other);
  EXPECT_EQ(Dm().Setting("LastOpenFile"), other);
  EXPECT_NE(Main().windowTitle().toStdString().find("Other"), std::string::npos);
  EXPECT_TRUE(fs::exists(fs::path(other).parent_path() / "Other (before repair).vltlgr"));
}

// Under a permissive umask, what the program creates is its owner's only:
// its folders 0700; the user file, its journal, the repair copy and the
// settings and layout files 0600. Compaction, repair and a password change
// keep the mode the owner gave the user file.
class FileModesTest : public FileMaintenanceTest {
 protected:
  void SetUp() override {
    permissive_.emplace(0);
    FileMaintenanceTest::SetUp();
  }
  void TearDown() override {
    FileMaintenanceTest::TearDown();
    permissive_.reset();
  }
  std::optional<UmaskScope> permissive_;
};

TEST_F(FileModesTest, WhatTheProgramCreatesIsItsOwnersOnly) {
  const std::string home = home_.Path();
  for (const std::string& folder : {home + "/.config/BRX Software", Config(), home + "/Documents",
                                    home + "/Documents/BRX Software", Documents()}) {
    EXPECT_EQ(FileMode(folder), 0700) << folder;
  }
  EXPECT_EQ(FileMode(file_), 0600);
  // A commit that changes written pages keeps their old bytes in the journal.
  Dm().Accounts.DataManager()->FlushBuffers();
  ASSERT_TRUE(fs::exists(file_ + "-journal"));
  EXPECT_EQ(FileMode(file_ + "-journal"), 0600);
  Main().CloseUserFile();
  for (const char* name : {"Settings.ini", "Grid Settings.ini"}) EXPECT_EQ(FileMode(Config() + name), 0600) << name;

  // The owner lets a group read the file: the repair copy stays private,
  // the repaired file keeps the group.
  ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
  const std::string copy = TFileMaintenance::RepairCopyName(file_);
  messages_.Add(mrYes);
  AnswerOpenFile("pw", file_);
  Main().actnRepairFile->trigger();
  ASSERT_TRUE(Dm().Connected()) << LastMessage();
  EXPECT_EQ(FileMode(copy), 0600);
  EXPECT_EQ(FileMode(file_), 0640);

  messages_.Add(mrYes);
  messages_.Add(mrOk);
  Main().actnCompactFile->trigger();
  EXPECT_EQ(LastMessage(), "User file compacted successfully.");
  EXPECT_EQ(FileMode(file_), 0640);

  messages_.Add(mrYes);
  messages_.Add(mrOk);
  AnswerPasswords("pw", "other");
  Main().actnChangePassword->trigger();
  EXPECT_EQ(LastMessage(), "Password changed successfully.");
  EXPECT_EQ(FileMode(file_), 0640);
}

TEST_F(FileMaintenanceTest, BackupRestoreNamesTheFolderAndOpensIt) {
  RecordedShell shell;
  for (int answer : {int{mrOk}, 100}) {
    messages_.Add(answer);
    Main().actnBackupRestore->trigger();
    const TMessageRequest& r = messages_.Requests().back();
    const std::string folder = Documents().substr(0, Documents().size() - 1);
    EXPECT_EQ(r.caption, "Vaultledger - Backup/Restore");
    EXPECT_GE(r.min_width, 400);
    EXPECT_EQ(r.text, "User files are stored in the following folder:");
    EXPECT_EQ(r.content, folder +
                             "\r\n\r\nTo backup your data, copy your user file from the above "
                             "folder.\r\n\r\nTo restore a user file, copy it to the above folder.");
    ASSERT_EQ(r.buttons.size(), 2u);
    EXPECT_EQ(r.buttons[1].caption, "Open Folder");
  }
  ASSERT_EQ(shell.Urls().size(), 1u);
  EXPECT_EQ(shell.Urls()[0].toLocalFile().toStdString(), Documents().substr(0, Documents().size() - 1));
  // A desktop without a file manager or launcher: said, with the folder.
  shell.SetAnswer(false);
  messages_.Add(100);
  Main().actnBackupRestore->trigger();
  EXPECT_EQ(shell.Urls().size(), 2u);
  const std::string said = LastMessage();
  EXPECT_EQ(said.rfind("The folder could not be opened", 0), 0u) << said;
  EXPECT_NE(said.find(Documents().substr(0, Documents().size() - 1)), std::string::npos) << said;
}

}  // namespace
}  // namespace vl
