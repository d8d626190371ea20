// TFileMaintenance: the main window's commands on the user file as a whole:
// Compact File, Repair File, Change Password and Backup/Restore.
//
// Compaction, repair and the password change run on the GUI thread with the
// progress dialog (app/progress_cancel_dlg.h) up. While one runs:
//   1. every command of the main window is disabled, so nothing reaches the
//      database component in the middle of the operation (the progress
//      handler processes events);
//   2. OnRunningChanged tells whoever else offers commands (the
//      notification area's menu) to disable them;
//   3. a request to close the main window is held and carried out once the
//      command has ended.
//
// After the operation the command says what happened, then opens the file
// again (with the password it has now) and reports success only once it is
// open; a file that cannot be opened leaves the window in the no-file state
// with the reason shown. A failed or cancelled compaction or password change
// leaves the file as it was and reopens it with its old password. Repair
// first checks that the disk has room for it (before anything closes),
// then copies the file beside itself under the progress dialog (a Cancel
// there leaves no copy) and names the copy in its result.
//
// Ownership: owned by the main window; uses the window's widgets and the
// data module, which both outlive it.
// Thread use: the GUI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QAction;

namespace vl {

class TDM;
class TMain;
class TProgressCancelDlg;

class TFileMaintenance {
 public:
  TFileMaintenance(TMain& main, TDM& dm);
  TFileMaintenance(const TFileMaintenance&) = delete;
  TFileMaintenance& operator=(const TFileMaintenance&) = delete;

  void CompactFile();
  // Available with no file open: asks for the file and its password.
  void RepairFile();
  void ChangePassword();
  // Names the folder of the user files, with a button that opens it.
  void BackupRestore();

  // The folder of the user files: the documents folder + "/BRX
  // Software/Vaultledger", without a trailing "/".
  static std::string BackupFolder();
  // A name for a copy of file_name beside it that no file has yet:
  // "<name> (before repair).<ext>", then "... (before repair 2)" and on.
  static std::string RepairCopyName(const std::string& file_name);

  // True from the command's start to its end (messages included).
  bool Running() const { return running_; }
  // Called with true when a command starts and false when it ends.
  std::function<void(bool running)> OnRunningChanged;
  // The window without a file (the database closed).
  void ShowNoFile();
  // A close request that came while a command ran; carried out at its end.
  void HoldClose() { close_held_ = true; }
  // Opens file_name with password as the current file, at the remembered
  // position; otherwise the no-file state (the open has said why, unless
  // after_failure: then the failure's one message says it).
  bool Reopen(const std::string& file_name, const std::string& password,
              bool after_failure = false);

  // Test seams: the progress dialog's closing wait (empty: the real one),
  // and a look at the dialog after each progress step, before events are
  // processed.
  std::function<void(int milliseconds)> Linger;
  std::function<void(TProgressCancelDlg& dialog, double percent_done)> OnProgressStep;

 private:
  class RunningScope;

  // Layout, side bar and position saved; the details cleared when asked.
  void SaveState(bool clear_details);
  // Closes the tables and the database (the grid emptied first) and runs
  // operation under the progress dialog; an exception's text goes to log
  // and counts as failure.
  bool RunWithProgress(const std::string& caption, const std::string& text,
                       const std::function<bool(std::string& log)>& operation, std::string& log);
  // The progress dialog's step for the running operation: the gauge at
  // percent and events processed; false once Cancel was pressed.
  bool ProgressStep(double percent);
  // True when the disk of file_name has the room that repairing it takes
  // (or cannot tell); otherwise says how much is needed and free.
  bool RoomToRepair(const std::string& file_name);
  int AskTask(const std::string& instruction, const std::string& content, bool yes_no);
  void Message(const std::string& text, int icon_kind);

  TMain& main_;
  TDM& dm_;
  TProgressCancelDlg* progress_ = nullptr;
  bool running_ = false;
  bool close_held_ = false;
  std::vector<std::pair<QAction*, bool>> saved_actions_;
};

}  // namespace vl
