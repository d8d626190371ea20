#include "app/file_maintenance.h"

#include <filesystem>
#include <system_error>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QStandardPaths>

#include "app/accounts_model.h"
#include "app/app_globals.h"
#include "app/data_module.h"
#include "app/file_dialogs_forms.h"
#include "app/main_window.h"
#include "app/progress_cancel_dlg.h"
#include "app/repair_copy.h"
#include "crypto/secure_wipe.h"
#include "lib/size_text.h"
#include "lib/ui/app_message_box.h"
#include "lib/ui/file_routines.h"
#include "lib/ui/form_placement.h"
#include "lib/ui/message_dialogs.h"
#include "lib/ui/modal_result.h"
#include "lib/ui/shell.h"
#include "platform/disk_space.h"
#include "platform/private_file.h"
#include "store/disk_file.h"
#include "store/single_file_system.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

constexpr int kOpenFolderButton = 100;
// The folder's path and the questions read on few lines.
constexpr int kTaskDialogWidth = 400;

std::string QuotedName(const std::string& file_name) {
  return "\"" + fs::path(file_name).filename().string() + "\"";
}

// The engine's logs end their lines with " \r\n": shown without the last.
std::string Trimmed(std::string log) {
  while (!log.empty() && (log.back() == ' ' || log.back() == '\r' || log.back() == '\n'))
    log.pop_back();
  return log;
}

std::string CopyNote(const std::string& copy) {
  return "\r\n\r\nThe file as it was before the repair was kept as:\r\n" + copy;
}

// The close before an operation that opens the file itself (or after one
// that failed). A close that cannot write what it held (the index file)
// leaves the file at its last commit, with every command's change: the
// operation opens it so, and says its own failure if the disk refuses it
// too.
void CloseBeforeOperation(TDM& dm) {
  try {
    dm.CloseDatabase();
  } catch (const std::exception&) {
  }
}

}  // namespace

// Disables the window's commands for the length of a command and gives them
// back afterwards, carrying out a close request that came meanwhile.
class TFileMaintenance::RunningScope {
 public:
  explicit RunningScope(TFileMaintenance& owner) : owner_(owner) {
    owner_.running_ = true;
    owner_.close_held_ = false;
    owner_.saved_actions_.clear();
    for (QAction* action : owner_.main_.findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
      owner_.saved_actions_.emplace_back(action, action->isEnabled());
      action->setEnabled(false);
    }
    if (owner_.OnRunningChanged) owner_.OnRunningChanged(true);
  }
  ~RunningScope() {
    for (auto& [action, enabled] : owner_.saved_actions_) action->setEnabled(enabled);
    owner_.saved_actions_.clear();
    owner_.running_ = false;
    if (owner_.OnRunningChanged) owner_.OnRunningChanged(false);
    owner_.main_.UpdateActions();
    if (owner_.close_held_) {
      owner_.close_held_ = false;
      QMetaObject::invokeMethod(&owner_.main_, [main = &owner_.main_] { main->close(); },
                                Qt::QueuedConnection);
    }
  }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  TFileMaintenance& owner_;
};

TFileMaintenance::TFileMaintenance(TMain& main, TDM& dm) : main_(main), dm_(dm) {}

std::string TFileMaintenance::BackupFolder() {
  std::string folder = UserFilesFolder;
  if (folder.empty()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString() +
             "/" + kCompanyFolder + "/" + kProductFolder;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string TFileMaintenance::RepairCopyName(const std::string& file_name) {
  return vl::RepairCopyName(file_name);
}

int TFileMaintenance::AskTask(const std::string& instruction, const std::string& content,
                              bool yes_no) {
  TMessageRequest request;
  request.owner = &main_;
  request.icon = yes_no ? TMessageIcon::Question : TMessageIcon::Information;
  request.caption = kAppTitle;
  request.min_width = kTaskDialogWidth;
  request.text = instruction;
  request.content = content;
  if (yes_no)
    request.buttons = {{mrYes, ""}, {mrNo, ""}};
  else
    request.buttons = {{mrOk, ""}};
  return ShowMessageRequest(request);
}

void TFileMaintenance::Message(const std::string& text, int icon_kind) {
  const TMessageIcon icon = icon_kind == aikError     ? TMessageIcon::Error
                            : icon_kind == aikWarning ? TMessageIcon::Warning
                                                      : TMessageIcon::Information;
  MessageDlg(&main_, text, icon, {mrOk});
}

void TFileMaintenance::SaveState(bool clear_details) {
  main_.SaveGridLayout();
  main_.SaveSideBarSettings();
  main_.RememberPosition();
  if (clear_details) main_.ClearRecordDetails();
}

bool TFileMaintenance::RunWithProgress(const std::string& caption, const std::string& text,
                                       const std::function<bool(std::string& log)>& operation,
                                       std::string& log) {
  TProgressCancelDlg dialog(&main_);
  dialog.Linger = Linger;
  // The view lets go of the rows before the tables close under it.
  main_.GridModel->Clear();
  const std::string file_name = dm_.QuorDatabase1.DatabaseFileName();
  std::string password = dm_.QuorDatabase1.Password();
  TWipeAtExit wipe{&password};
  CloseBeforeOperation(dm_);
  dm_.QuorDatabase1.SetDatabaseFileName(file_name);
  dm_.QuorDatabase1.SetPassword(password);
  progress_ = &dialog;
  dm_.QuorDatabase1.OnProgress = [this](TQuorDatabase&, double percent, TtvProgressProcess,
                                        bool& cancel) {
    if (!ProgressStep(percent)) cancel = true;
  };
  // ShowProgressDialog.
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.Indicator->setRange(0, 100);
  dialog.Indicator->setValue(0);
  dialog.lbCaption->setText(QString::fromStdString(text));
  dialog.show();
  bool ok = false;
  // The cause of a failure is the operation's own (FailureCause).
  ClearLastDiskError();
  try {
    ok = operation(log);
  } catch (const std::exception& e) {
    if (!log.empty()) log += "\r\n";
    log += e.what();
    ok = false;
  }
  dialog.Indicator->setValue(100);
  QCoreApplication::processEvents();
  dm_.QuorDatabase1.OnProgress = nullptr;
  progress_ = nullptr;
  dialog.FormClose();
  return ok;
}

bool TFileMaintenance::ProgressStep(double percent) {
  if (progress_ == nullptr) return true;
  if (OnProgressStep) OnProgressStep(*progress_, percent);
  bool cancel = false;
  QuorDatabase1Progress(*progress_, percent, cancel);
  return !cancel;
}

bool TFileMaintenance::RoomToRepair(const std::string& file_name) {
  std::error_code error;
  const auto size = static_cast<int64_t>(fs::file_size(file_name, error));
  // A file that cannot be measured is the repair's to report.
  if (error) return true;
  const int64_t free = FreeDiskSpace(fs::path(file_name).parent_path().string());
  const int64_t needed = RepairRoomNeeded(size);
  if (free < 0 || free >= needed) return true;
  Message(FileFailureMessage("The user file was not repaired: its disk has too little free space "
                             "for the repair.",
                             file_name,
                             "Repair File needs " + MegabytesText(needed) +
                                 " free on the file's disk, and " + MegabytesText(free) +
                                 " are free. Make room and try again.",
                             {}),
          aikWarning);
  return false;
}

bool TFileMaintenance::Reopen(const std::string& file_name, const std::string& password,
                              bool after_failure) {
  if (after_failure ? !dm_.ReopenAfterFailure(file_name, password)
                    : !dm_.OpenUserFile(file_name, password, false, &main_)) {
    ShowNoFile();
    return false;
  }
  CurrentFile = file_name;
  main_.LoadGridLayout();
  main_.EnableDataControls(true);
  main_.ApplyViewSettings(true);
  main_.RestorePosition();
  main_.UpdateCaption();
  main_.UpdateActions();
  return true;
}

void TFileMaintenance::ShowNoFile() {
  CloseBeforeOperation(dm_);
  CurrentFile.clear();
  main_.GridModel->Reset();
  main_.ClearRecordDetails();
  main_.EnableDataControls(false);
  main_.UpdateCaption();
  main_.UpdateActions();
}

void TFileMaintenance::CompactFile() {
  if (running_ || !dm_.Connected()) return;
  if (AskTask("Compact File",
              "This function can reduce the size of the user file if a lot of editing has been "
              "done, especially account deletions. \r\n\r\nDo you want to continue?",
              true) != mrYes)
    return;
  RunningScope scope(*this);
  const std::string file_name = CurrentFile;
  std::string password = dm_.QuorDatabase1.Password();
  TWipeAtExit wipe{&password};
  SaveState(true);
  std::string log;
  const bool ok = RunWithProgress(
      "Compacting user file " + QuotedName(file_name), "Compacting...",
      [this](std::string& out) { return dm_.QuorDatabase1.CompactDatabase(out); }, log);
  log = Trimmed(log);
  if (ok) {
    if (Reopen(file_name, password)) Message("User file compacted successfully.", aikInformation);
    return;
  }
  // The store puts the file back as it was: open it again, then say so once.
  const std::string cause = FailureCause(log);
  const bool reopened = Reopen(file_name, password, true);
  Message(FileFailureMessage(
              "There were errors when attempting to compact the user file:", file_name, cause,
              std::string("The file was left as it was.") +
                  (reopened ? "" : std::string(" ") + kClosedAfterFailure)),
          aikWarning);
}

void TFileMaintenance::RepairFile() {
  if (running_) return;
  if (AskTask("Repair File",
              "This function can repair data corruption that can occur due to unexpected power "
              "loss or improper operating system shutdown (but some data in the corrupted file "
              "will still probably be lost).\r\n\r\nDo you want to continue?",
              true) != mrYes)
    return;
  RunningScope scope(*this);
  const std::string open_file = dm_.Connected() ? CurrentFile : std::string();
  std::string open_password = dm_.QuorDatabase1.Password();
  std::string password;
  TWipeAtExit wipe{&open_password, &password};
  main_.SaveGridLayout();
  main_.SaveSideBarSettings();
  main_.RememberPosition();
  TOpenFileDlg dialog(&main_);
  dialog.InitialDir = LastFolder;
  dialog.Filter = TDM::GetFileFilter();
  dialog.DefaultExt = kUserFileExt;
  if (ShowFormCentred(&main_, dialog, true) != mrOk) return;
  const std::string file_name = dialog.FileName;
  password = dialog.Password;
  // A wrong password is said before anything closes or is copied; a header
  // too damaged to tell is left to the repair.
  bool wrong_password = false;
  try {
    wrong_password = !CheckSingleFilePassword(file_name, password);
  } catch (const std::exception&) {
  }
  if (wrong_password) {
    Message("Incorrect password.", aikWarning);
    return;
  }

  // Said before anything closes or is written: a repair that cannot end
  // would only fill the disk, and with the disk full it could not even
  // say why cleanly.
  if (!RoomToRepair(file_name)) return;

  main_.ClearRecordDetails();
  main_.GridModel->Clear();
  CloseBeforeOperation(dm_);
  // Repair rewrites the file and may drop what it cannot read: keep the
  // file as it was beside it first, and repair nothing without that copy.
  // The copy holds the same secrets: its owner's only, whatever the file's
  // own mode; it has its name only once it is complete. The copy of a
  // large file takes a while: the progress window is up from its start,
  // and its Cancel stops the copy too.
  RemoveUnfinishedRepairCopy(file_name);
  const std::string copy = RepairCopyName(file_name);
  std::string copy_failure;  // the cause: no copy, nothing repaired
  bool copy_cancelled = false;
  dm_.QuorDatabase1.SetDatabaseFileName(file_name);
  dm_.QuorDatabase1.SetPassword(password);
  std::string log;
  const bool ok = RunWithProgress(
      "Repairing user file " + QuotedName(file_name), "Keeping a copy of the file...",
      [&](std::string& out) {
        try {
          const std::error_code error =
              copy.empty() ? std::make_error_code(std::errc::file_exists)
                           : KeepRepairCopy(file_name, copy,
                                            [this](double percent) { return ProgressStep(percent); });
          copy_cancelled = error == std::errc::operation_canceled;
          if (error && !copy_cancelled)
            copy_failure = WriteFailureCause(error.value(), error.message());
        } catch (const std::exception& e) {
          copy_failure = e.what();
        }
        if (copy_cancelled || !copy_failure.empty()) return false;
        progress_->Indicator->setValue(0);
        progress_->lbCaption->setText("Repairing...");
        return dm_.QuorDatabase1.RepairDatabase(out, false);
      },
      log);
  if (copy_cancelled || !copy_failure.empty()) {
    if (copy_cancelled)
      Message("Repair cancelled. The user file was not changed.", aikWarning);
    else
      Message(FileFailureMessage("The user file was not repaired: a copy of it could not be made "
                                 "first.",
                                 file_name, copy_failure, {}),
              aikError);
    if (!open_file.empty())
      Reopen(open_file, open_password);
    else
      ShowNoFile();
    return;
  }
  log = Trimmed(log);
  bool reopened;
  if (!ok && dm_.QuorDatabase1.Cancelled()) {
    // A cancelled repair leaves the file as it was: the kept copy goes back
    // in its place (the store may have been repaired already, and tables
    // with it), and the file opens again with its password.
    const std::error_code restore = RestoreRepairCopy(copy, file_name);
    reopened = Reopen(file_name, password, true);
    std::string text =
        restore ? "RepairDatabase cancelled. The original database file could not be restored: " +
                      restore.message() + CopyNote(copy)
                : std::string("RepairDatabase cancelled. Original database file restored.");
    if (!reopened) text += std::string("\r\n\r\n") + kClosedAfterFailure;
    Message(text, aikWarning);
    return;
  }
  if (!ok) {
    const std::string cause = FailureCause(log);
    reopened = Reopen(file_name, password, true);
    Message(FileFailureMessage("Errors occurred while repairing the user file:", file_name, cause,
                               reopened ? "" : kClosedAfterFailure) +
                CopyNote(copy),
            aikWarning);
  } else {
    reopened = Reopen(file_name, password);
  }
  if (!reopened) {
    if (ok) Message("The repair ended, but the user file could not be opened." + CopyNote(copy),
                    aikWarning);
    return;
  }
  LastFolder = fs::path(file_name).parent_path().string();
  dm_.SetSetting("LastOpenFile", file_name);
  try {
    dm_.SaveSettings();
  } catch (const std::exception& e) {
    ShowAppMessage(&main_, e.what(), aikWarning);
  }
  // The store's notes (items it could not recognise, pages it zeroed) are
  // news even when nothing failed.
  if (ok)
    Message("User file repaired successfully." + (log.empty() ? std::string() : "\r\n\r\n" + log) +
                CopyNote(copy),
            aikInformation);
}

void TFileMaintenance::ChangePassword() {
  if (running_ || !dm_.Connected()) return;
  if (AskTask("Change Password",
              "This will change the password for the currently opened file.\r\n\r\nDo you want "
              "to continue?",
              true) != mrYes)
    return;
  RunningScope scope(*this);
  main_.SaveGridLayout();
  main_.SaveSideBarSettings();
  main_.RememberPosition();
  const std::string file_name = CurrentFile;
  std::string current = dm_.QuorDatabase1.Password();
  std::string new_password;
  TWipeAtExit wipe{&current, &new_password};
  if (!main_.AskCurrentPassword(current)) return;
  if (!main_.AskNewPassword(new_password)) {
    AskTask("Password Change Aborted", "The original password is still active.", false);
    return;
  }
  if (new_password == current) {
    AskTask("Change Password",
            "The new password you entered exactly matches the old one.\r\nPassword change will "
            "not be performed.",
            false);
    return;
  }
  SaveState(false);
  dm_.QuorDatabase1.SetPassword(current);
  std::string log;
  const bool ok = RunWithProgress(
      "Changing password of user file " + QuotedName(file_name), "Changing password...",
      [this, &new_password](std::string&) {
        return dm_.QuorDatabase1.ChangeEncryption(new_password);
      },
      log);
  if (ok) {
    if (Reopen(file_name, new_password))
      Message("Password changed successfully.", aikInformation);
    else
      Message("The password was changed, but the user file could not be opened again.",
              aikWarning);
    return;
  }
  const std::string cause = FailureCause(log);
  dm_.QuorDatabase1.SetPassword(current);
  const bool reopened = Reopen(file_name, current, true);
  Message(FileFailureMessage("Errors occurred while changing database password. Original file "
                             "restored. Password not changed.",
                             file_name, cause, reopened ? "" : kClosedAfterFailure),
          aikError);
}

void TFileMaintenance::BackupRestore() {
  const std::string folder = BackupFolder();
  TMessageRequest request;
  request.owner = &main_;
  request.icon = TMessageIcon::Information;
  request.caption = std::string(kAppTitle) + " - Backup/Restore";
  request.min_width = kTaskDialogWidth;
  request.text = "User files are stored in the following folder:";
  request.content = folder +
                    "\r\n\r\nTo backup your data, copy your user file from the above folder."
                    "\r\n\r\nTo restore a user file, copy it to the above folder.";
  request.buttons = {{mrOk, ""}, {kOpenFolderButton, "Open Folder"}};
  if (ShowMessageRequest(request) == kOpenFolderButton) ExploreFolder(&main_, folder);
}

}  // namespace vl
