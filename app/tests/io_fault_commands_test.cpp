// Every command that writes the user file, failed at each of its writes in
// turn: for k = 1, 2, ... the k-th write, growth, sync, create, rename or
// delete under the user files' folder fails (a full disk, or a disk error),
// the program's own failure path runs, and then either exactly one message
// was shown, naming the file and the cause, and the file, opened afresh,
// holds exactly what it held before the command; or (a step after the
// command took effect) nothing was said and the file holds exactly the new
// state. After a failure, a retry with room leaves exactly the new state.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

#include "app/accounts_model.h"
#include "app/file_maintenance.h"
#include "app/lookup_list_dlgs.h"
#include "app/replace_dlg.h"
#include "app/settings_dlgs.h"
#include "app/tests/program_fixture.h"
#include "engine/data_manager.h"
#include "platform/io_faults/io_faults.h"
#include "store/disk_file.h"
#include "store/single_file_system.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using io_faults::TIoFaultPlan;
using io_faults::TIoFaultScope;

constexpr int kAccounts = 30;

// What a user file holds, as text: every account and every lookup list, in
// a fixed order; empty when the file does not open with the password.
struct TFileState {
  bool opens = false;
  std::vector<std::string> accounts;
  std::vector<std::string> lists;
  bool operator==(const TFileState&) const = default;
};

void PrintTo(const TFileState& state, std::ostream* out) {
  *out << (state.opens ? "opens" : "does not open") << ", " << state.accounts.size()
       << " accounts";
  for (const std::string& a : state.accounts) *out << "\n  " << a;
  for (const std::string& l : state.lists) *out << "\n  list " << l.substr(0, l.find('\r'));
}

// A command as the user runs it: its answers queued, then run.
struct TCommand {
  std::string name;
  std::function<void()> run;
};

class IoFaultCommandsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    file_ = NewFile("Vault", password_);
    TAppTable& accounts = Dm().Accounts;
    for (int i = 0; i < kAccounts; ++i) {
      accounts.Append();
      accounts.FieldByName("Account_Name").SetAsString("acct" + std::to_string(100 + i));
      accounts.FieldByName("Login_ID").SetAsString("user" + std::to_string(i));
      accounts.FieldByName("Password").SetAsString("secret" + std::to_string(i));
      accounts.FieldByName("Category").SetAsString(i % 3 == 0 ? "Games" : "News");
      accounts.FieldByName("Notes").SetAsString(std::string(40 * i, 'n'));
      accounts.Post();
    }
    Dm().CommitUserFile();
    Main().ApplyViewSettings(true);
    Main().Maintenance->Linger = [](int) {};
  }

  // The file as it is on disk: the program's database closed and opened
  // again, left open on the file for the next command.
  TFileState Reopened(const std::string& file, const std::string& password) {
    TFileState state;
    Dm().CloseDatabase();
    std::error_code error;
    if (!fs::exists(file, error) || !CheckSingleFilePassword(file, password) ||
        !Dm().OpenUserFile(file, password, false, nullptr))
      return state;
    state.opens = true;
    CurrentFile = file;
    Main().ApplyViewSettings(true);
    TAppTable& accounts = Dm().Accounts;
    for (int32_t rec = 0; rec < accounts.DataManager()->Header().RecordCount; ++rec) {
      accounts.ReadRecord(rec, [&] {
        std::string line;
        for (const char* field : {"Account_Name", "Login_ID", "Password", "Category"})
          line += accounts.FieldByName(field).AsString() + "|";
        line += std::to_string(accounts.FieldByName("Notes").AsString().size()) + " notes";
        state.accounts.push_back(line);
      });
    }
    std::sort(state.accounts.begin(), state.accounts.end());
    TBrxQuorDbLookupLists& lists = Dm().LookupLists;
    for (lists.First(); !lists.Eof(); lists.Next())
      state.lists.push_back(lists.FieldByName("List_Name").AsString() + "=" +
                            lists.FieldByName("List").AsString());
    std::sort(state.lists.begin(), state.lists.end());
    return state;
  }

  // Puts the user files' folder back as it was before a command: the file
  // of the command as bytes (none: no such file), nothing else, the file of
  // the test open.
  void Restore(const std::string& file, const std::optional<std::string>& bytes) {
    Dm().CloseDatabase();
    for (const fs::directory_entry& entry : fs::directory_iterator(Documents()))
      if (entry.path() != file_) fs::remove(entry.path());
    if (bytes) std::ofstream(file, std::ios::binary | std::ios::trunc) << *bytes;
    ASSERT_TRUE(Dm().OpenUserFile(file_, password_, false, nullptr));
    CurrentFile = file_;
    // As File > Open does: a failure may have left the window with no file.
    Main().LoadGridLayout();
    Main().ApplyViewSettings(true);
  }

  // Runs command once with the k-th counted step failing with error (0: no
  // failure, counting only), then the idle flush as the timer would; the
  // number of steps counted, and whether a step failed.
  std::pair<int64_t, bool> RunFailingAt(const TCommand& command, int64_t k, int error) {
    TIoFaultPlan plan;
    plan.folder = Documents();
    plan.fail_at = k;
    plan.error = error;
    TIoFaultScope faults(plan);
    command.run();
    Dm().FlushWhenIdle();
    faults.Disarm();
    return {faults.Steps(), faults.Injected()};
  }

  // The steps to fail out of n: every one of a short run; of a long one the
  // first and last few and a stride between.
  static std::vector<int64_t> Schedule(int64_t n, int64_t every_up_to = 40) {
    std::vector<int64_t> ks;
    const int64_t stride = n <= every_up_to ? 1 : n / every_up_to + 1;
    for (int64_t k = 1; k <= n; ++k)
      if (k <= 8 || k > n - 8 || k % stride == 0) ks.push_back(k);
    return ks;
  }

  // The proof for one command on file: opened with before_password it
  // holds the state before; after the command, opened with after_password,
  // the new state (the same records, when the command only rewrites the
  // file: !changes_state).
  void EveryStepFails(const TCommand& command, const std::string& file,
                      const std::string& after_password, bool changes_state = true,
                      const std::vector<int>& errors = {ENOSPC, EIO}) {
    const std::string before_password = password_;
    const TFileState before = Reopened(file, before_password);
    std::optional<std::string> before_bytes;
    if (before.opens) before_bytes = Bytes(file);
    Restore(file, before_bytes);

    // Counted run: how many steps the command takes, and its new state.
    const auto [steps, injected] = RunFailingAt(command, 0, 0);
    ASSERT_FALSE(injected);
    ASSERT_GT(steps, 0) << command.name << " wrote nothing under " << Documents();
    const TFileState after = Reopened(file, after_password);
    ASSERT_TRUE(after.opens);
    if (changes_state) {
      ASSERT_NE(after, before) << command.name << " changed nothing";
    }
    Restore(file, before_bytes);

    for (const int error : errors) {
      const std::string cause = error == ENOSPC ? "The disk is full." : "The disk reported an error";
      // Every step with a full disk; a few with a disk error.
      const std::vector<int64_t> ks =
          error == ENOSPC ? Schedule(steps) : std::vector<int64_t>{1, steps / 2 + 1, steps};
      for (const int64_t k : ks) {
        SCOPED_TRACE(command.name + ": step " + std::to_string(k) + " of " +
                     std::to_string(steps) + ", errno " + std::to_string(error));
        const size_t from = messages_.Requests().size();
        const auto [n, failed] = RunFailingAt(command, k, error);
        if (!failed) {
          // A run that took fewer steps than the counted one went through.
          EXPECT_EQ(Reopened(file, after_password), after);
          Restore(file, before_bytes);
          continue;
        }
        const std::vector<std::string> said = FailuresSince(from);
        if (said.empty()) {
          // The step failed after the command had taken effect (a folder's
          // sync after the new file took the old one's place): done, and
          // said as done.
          EXPECT_EQ(Reopened(file, after_password), after)
              << "a failure was not said: " << messages_.Requests().back().text;
        } else {
          ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
          EXPECT_NE(said[0].find(file), std::string::npos) << said[0];
          EXPECT_NE(said[0].find(cause), std::string::npos) << said[0];
          EXPECT_EQ(Reopened(file, before_password), before);
        }
        Restore(file, before_bytes);
      }
    }
    // A retry with room, after a failure: the new state, whole.
    RunFailingAt(command, steps / 2 + 1, ENOSPC);
    // The file left closed (its change could not be undone on the full
    // disk) is opened again by the user.
    if (!Dm().Connected()) {
      ASSERT_TRUE(Reopened(file_, password_).opens);
      Main().LoadGridLayout();
      Main().ApplyViewSettings(true);
    }
    const size_t from = messages_.Requests().size();
    RunFailingAt(command, 0, 0);
    EXPECT_TRUE(FailuresSince(from).empty()) << ::testing::PrintToString(FailuresSince(from));
    EXPECT_EQ(Reopened(file, after_password), after);
  }
  void EveryStepFails(const TCommand& command) { EveryStepFails(command, file_, password_); }

  void GoTo(const std::string& name) {
    ASSERT_TRUE(Dm().Accounts.Locate("Account_Name", Variant(name), {}));
  }

  // The commands as the user runs them, their dialogs answered.
  void SaveEditedRecord() {
    GoTo("acct105");
    modal_.Add([](QDialog& d) {
      auto& dialog = dynamic_cast<TEditDlg&>(d);
      dialog.edAccount_Name->setText("renamed");
      dialog.edPassword->setText("changed");
      dialog.edCategory->setEditText("Brand New Category");
      dialog.btnSave->click();
    });
    Main().EditRecord(false);
  }
  void DeleteRows(int first, int last) {
    QItemSelectionModel& selection = *Main().Grid->selectionModel();
    selection.clearSelection();
    for (int row = first; row <= last; ++row)
      selection.select(Main().GridModel->index(row, 0),
                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    messages_.Add(mrYes);
    Main().DeleteRecord();
  }
  void UpdateCategory() {
    modal_.Add([](QDialog& d) {
      auto& dialog = dynamic_cast<TReplaceDlg&>(d);
      dialog.cbFieldName->setCurrentText("Category");
      dialog.cbCurrentValue->setEditText("News");
      dialog.cbNewValue->setEditText("Old News");
      dialog.btnUpdate->click();
    });
    Main().UpdateField();
  }
  void AddToCategoryList() {
    modal_.Add([this](QDialog& d) {
      auto& chooser = dynamic_cast<TSelectListDlg&>(d);
      chooser.lbLookups->setCurrentRow(1);  // Category
      modal_.Add([](QDialog& e) {
        auto& editor = dynamic_cast<TBrxEditListDlg&>(e);
        editor.ListBox->addItem("Sports");
        editor.btnOK->click();
      });
      chooser.btnEditList->click();
      chooser.btnClose->click();
    });
    Main().actnEditLookupLists->trigger();
  }

  const std::string password_ = "pw";
  std::string file_;
};

TEST_F(IoFaultCommandsTest, EditDialogSave) {
  EveryStepFails({"Save", [this] { SaveEditedRecord(); }});
}

TEST_F(IoFaultCommandsTest, DeleteOfManyRows) {
  EveryStepFails({"Delete", [this] { DeleteRows(5, 14); }});
}

TEST_F(IoFaultCommandsTest, UpdateField) {
  EveryStepFails({"Update Field", [this] { UpdateCategory(); }});
}

TEST_F(IoFaultCommandsTest, EditLookupLists) {
  EveryStepFails({"Edit Lookup Lists", [this] { AddToCategoryList(); }});
}

TEST_F(IoFaultCommandsTest, CompactFile) {
  // Deleted accounts leave room for the compaction to give back.
  for (const char* name : {"acct101", "acct102", "acct103", "acct104", "acct120", "acct121"}) {
    GoTo(name);
    Dm().Accounts.Delete();
  }
  Dm().CommitUserFile();
  EveryStepFails({"Compact File",
                  [this] {
                    messages_.Add(mrYes);
                    Main().Maintenance->CompactFile();
                  }},
                 file_, password_, false);
}

TEST_F(IoFaultCommandsTest, ChangePassword) {
  EveryStepFails({"Change Password",
                  [this] {
                    messages_.Add(mrYes);
                    modal_.Add([](QDialog& d) {
                      auto& dialog = dynamic_cast<TCurrentPasswordDlg&>(d);
                      dialog.edPassword->setText("pw");
                      dialog.btnOK->click();
                    });
                    modal_.Add([](QDialog& d) {
                      auto& dialog = dynamic_cast<TChangePasswordDlg&>(d);
                      dialog.edPassword->setText("new secret");
                      dialog.edPassword2->setText("new secret");
                      dialog.btnOK->click();
                    });
                    Main().Maintenance->ChangePassword();
                  }},
                 file_, "new secret", false);
}

TEST_F(IoFaultCommandsTest, RepairFile) {
  EveryStepFails({"Repair File",
                  [this] {
                    messages_.Add(mrYes);
                    AnswerOpenFile(password_, file_);
                    Main().Maintenance->RepairFile();
                  }},
                 file_, password_, false);
}

TEST_F(IoFaultCommandsTest, NewFile) {
  EveryStepFails({"New File",
                  [this] {
                    AnswerNewFile("Fresh", password_, password_);
                    Main().NewFile();
                  }},
                 Documents() + "Fresh.vltlgr", password_);
}

// What a failed command tells the user to do depends on what is left of
// its change: a dialog still open with it is saved again; a command that
// ended without it (its deletion undone, its dialog closed) is run again.
TEST_F(IoFaultCommandsTest, EachCommandsFailureSaysHowToHaveItsChange) {
  const TCommand commands[] = {
      {"save again", [this] { SaveEditedRecord(); }},
      {"save again", [this] { UpdateCategory(); }},
      {"delete the record again", [this] { DeleteRows(3, 3); }},
      {"delete the records again", [this] { DeleteRows(5, 14); }},
      {"run Edit Lookup Lists again", [this] { AddToCategoryList(); }},
      {"run New Record Defaults again",
       [this] {
         modal_.Add([](QDialog& d) {
           auto& dialog = dynamic_cast<TNewRecordDefaultsDlg&>(d);
           dialog.Items[2]->setEditText("Games");
           dialog.btnOK->click();
         });
         Main().actnNewRecordDefaults->trigger();
       }},
  };
  for (const TCommand& command : commands) {
    SCOPED_TRACE(command.name);
    const size_t from = messages_.Requests().size();
    {
      // The first write fails, once: the file opens again at its last commit.
      TIoFaultPlan plan;
      plan.folder = Documents();
      plan.fail_at = 1;
      plan.error = ENOSPC;
      plan.persistent = false;
      TIoFaultScope faults(plan);
      command.run();
      ASSERT_TRUE(faults.Injected());
    }
    const std::vector<std::string> said = FailuresSince(from);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_NE(said[0].find("The disk is full."), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("Free some space (or mend the cause) and " + command.name + ".|"),
              std::string::npos)
        << said[0];
    ASSERT_TRUE(Dm().Connected());
    Restore(file_, Bytes(file_));
  }
}

// A New File that fails leaves the window as it was: the file that was
// open opens again, at its record; when it cannot (here: the disk refuses
// opening it for writing too), the one message says so.
TEST_F(IoFaultCommandsTest, AFailedNewFileOpensTheFileThatWasOpenAgain) {
  const struct {
    const char* what;
    unsigned kinds;
    bool reopens;
  } cases[] = {
      {"a full disk", io_faults::kAll, true},
      {"the open file refused too", io_faults::kAll | io_faults::kOpenWritable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GoTo("acct107");
    const size_t from = messages_.Requests().size();
    {
      TIoFaultPlan plan;
      plan.folder = Documents();
      plan.fail_at = 1;
      plan.error = ENOSPC;
      plan.kinds = c.kinds;
      plan.persistent_kinds = c.kinds;
      TIoFaultScope faults(plan);
      AnswerNewFile("Fresh", "other", "other");
      Main().NewFile();
      ASSERT_TRUE(faults.Injected());
    }
    const std::vector<std::string> said = FailuresSince(from);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_NE(said[0].find("The disk is full."), std::string::npos) << said[0];
    const bool says_closed = said[0].find("\"" + file_ + "\", was closed") != std::string::npos;
    EXPECT_EQ(says_closed, !c.reopens) << said[0];
    EXPECT_EQ(Dm().Connected(), c.reopens);
    EXPECT_EQ(CurrentFile, c.reopens ? file_ : std::string());
    EXPECT_EQ(Main().actnEditRecord->isEnabled(), c.reopens);
    if (c.reopens) {
      EXPECT_EQ(Dm().QuorDatabase1.Password(), password_);
      EXPECT_EQ(Dm().Accounts.FieldByName("Account_Name").AsString(), "acct107");
      EXPECT_EQ(Main().GridModel->rowCount(), kAccounts);
    }
    EXPECT_FALSE(fs::exists(Documents() + "Fresh.vltlgr"));
    Restore(file_, Bytes(file_));
  }
}

// A write that fails where no command catches it (a list saved inside a
// dialog of a dialog) reaches the program's event loop: it is said in the
// user's words, the file is put back to its last commit, and the idle flush
// has nothing more to say or write.
TEST_F(IoFaultCommandsTest, AFailedWriteReachingTheEventLoopIsSaidAndUndone) {
  const TFileState before = Reopened(file_, password_);
  std::string text;
  {
    TIoFaultPlan plan;
    plan.folder = Documents();
    plan.fail_at = 1;
    plan.error = ENOSPC;
    TIoFaultScope faults(plan);
    try {
      GoTo("acct107");
      Dm().Accounts.Edit();
      Dm().Accounts.FieldByName("Password").SetAsString("half");
      Dm().Accounts.Post();
      Dm().QuorDatabase1.CommitChanges();
      ADD_FAILURE() << "the commit did not fail";
    } catch (const std::exception& e) {
      text = UnhandledFailureText(e);
    }
    const size_t from = messages_.Requests().size();
    Dm().FlushWhenIdle();
    EXPECT_EQ(messages_.Requests().size(), from);
  }
  EXPECT_NE(text.find(file_), std::string::npos) << text;
  EXPECT_NE(text.find("The disk is full."), std::string::npos) << text;
  EXPECT_EQ(Reopened(file_, password_), before);
  // Anything else is said as raised.
  EXPECT_EQ(UnhandledFailureText(Exception("Key violation.")), "Key violation.");
}

// The timer's flush also runs inside a command that pumps events (the
// progress dialog of Compact File): writing nothing, it keeps the cause
// that the command is about to say.
TEST_F(IoFaultCommandsTest, AnIdleFlushThatWritesNothingKeepsACommandsCause) {
  ClearLastDiskError();
  NoteDiskError(ENOSPC);
  Dm().FlushWhenIdle();
  EXPECT_EQ(LastDiskError(), ENOSPC);
}

}  // namespace
}  // namespace vl
