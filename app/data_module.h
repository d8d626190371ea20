// TDM: the program's data module. It owns the database component of the
// user file, the tables on it ("Accounts" twice: the window's cursor and a
// second cursor for searching; "Lists" as the lookup lists), the typed
// settings and the grid-layout file, and it opens, creates and checks user
// files.
//
// Opening a user file checks it before anything connects, so that each
// failure is worded by its cause and nothing is written to a file that
// failed a check: missing, not a regular file, no permission, on a disk
// that can only be read, in use, not a user file, damaged, wrong password.
// Any failure after connecting closes the database again.
//
// Ownership: the components are members; DM points at the one data module
// while it exists.
// Thread use: the GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_table.h"
#include "app/ini_plus.h"
#include "app/lookup_lists.h"
#include "app/settings.h"
#include "engine/database.h"
#include "lib/string_list.h"

class QWidget;

namespace vl {

// DO NOT CHANGE THE FIRST FOUR VALUES (the program's own codes); the rest
// tell apart the failures that used to read "Incorrect password.".
enum OpenDatabaseResult : int {
  odrWrongPassword = 0,
  odrFileInUse = 1,
  odrOpened = 2,
  odrCreated = 3,
  odrMissing = 4,
  odrNotUserFile = 5,
  odrDamaged = 6,
  odrNoPermission = 7,
  odrNotCreated = 8,
  odrOldFormat = 9,  // written by an older release, and converting it failed
  odrReadOnlyDisk = 10,  // on a disk that cannot be written
};

// A file of an older release that could not be converted.
class EOldFileFormat : public Exception {
 public:
  using Exception::Exception;
};

// A change that could not be written to the user file, said in words a
// user understands: the file, the cause, and that the change was not saved.
class EUserFileNotSaved : public Exception {
 public:
  using Exception::Exception;
};

// Runs change (may be empty), then commits the database's changes at once,
// synced: the end of every command that changes the user file (a record
// saved, deleted or updated, a lookup list edited). change runs as one
// command (TCommandScope, engine/command_scope.h): a command that changes
// many records runs its whole loop inside change, so that nothing of it is
// committed before this commit (a kill in between leaves the file as it
// was before the command). When writing fails, the
// file keeps what its last commit held: the open file is put back to it
// (closed without writing, opened again) and EUserFileNotSaved raised, so
// that the next save, once the cause is mended, works without the user
// opening the file again. Other failures of change pass unchanged.
//
// retry ends the message's advice "Free some space (or mend the cause) and
// ...": what the user does to have the change, which depends on the caller.
// A dialog that stays open with the change says kSaveAgain; a command that
// ended without it (a deletion undone, a list dialog closed) says how to
// run it again.
inline constexpr const char* kSaveAgain = "save again";
inline constexpr const char* kRunCommandAgain = "run the command again";
void RunUserFileChange(TQuorDatabase& database, const std::function<void()>& change,
                       const std::string& retry = kRunCommandAgain);
inline void CommitUserFile(TQuorDatabase& database) { RunUserFileChange(database, nullptr); }
// Runs RunUserFileChange for a command of the window and says its failure
// to write the file once, owned by owner: true when the change was written.
// Other failures of change pass unchanged.
bool RunUserFileCommand(QWidget* owner, TQuorDatabase& database,
                        const std::function<void()>& change,
                        const std::string& retry = kRunCommandAgain);
// What a failure message adds when the file could not be opened again.
inline constexpr const char* kClosedAfterFailure =
    "The file was closed; open it again once the cause is mended.";
// The text of EUserFileNotSaved: file_name, the cause (errno of the refused
// write, else the store's own text) and what became of the change: retry
// as for RunUserFileChange, empty when no command is left to repeat (the
// change was lost); reopened: the file was opened again at its last commit
// (else it was left closed).
std::string NotSavedMessage(const std::string& file_name, int error, const std::string& detail,
                            const std::string& retry, bool reopened = true);
// How every command says that it failed on a file, in one shape: its
// heading (the command's own words; empty: that the last change could not
// be saved to the file), the file, the cause, and what became of the file
// or the change. An empty cause or outcome is left out.
std::string FileFailureMessage(const std::string& heading, const std::string& file_name,
                               const std::string& cause, const std::string& outcome);
// The cause of a failed operation begun after ClearLastDiskError, in the
// user's words: from the system's error of the write the disk refused when
// there was one, else detail (the engine's own text, may be empty).
std::string FailureCause(const std::string& detail);
// The text of a failure that reached the program's event loop. A failed
// write of the open user file (a list edited in a dialog, say) is said in
// the user's words, and the file put back to its last commit, so that
// nothing of the change is written later and the command's own commit has
// nothing more to say; anything else is said as raised.
std::string UnhandledFailureText(const std::exception& e);

class TDM {
 public:
  // DataModuleCreate: folders, settings, grid-layout file; no file is open.
  TDM();
  // Closes the tables and the database (flushing them).
  ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  TQuorDatabase QuorDatabase1;
  TAppTable Accounts;
  TAppTable SearchTable;
  // Used only by the upgrade of files of older releases.
  TAppTable RestructTable;
  TBrxQuorDbLookupLists LookupLists;
  TBrxAppSettings AppSettings;
  std::unique_ptr<TIniPlus> GridIni;  // null when there is no settings folder
  TBrxStringList shFieldDisplayWidths;
  TBrxStringList shFieldLookupListNames;

  // The display text of Login_ID and Password: one '*' per character while
  // these are set (the main window keeps them).
  bool MaskLoginIDOn = false;
  bool MaskPasswordOn = false;
  // AccountsAfterScroll runs it (the main window's ShowRecordDetails).
  std::function<void()> OnAccountsScroll;
  // Run when a file that failed to open (or to be created) has been
  // closed, before its message: the window lets go of the rows and details
  // it showed while the file was opening.
  std::function<void()> OnUnopenedFileClosed;
  // Set when the lookup lists could not be opened with the last file.
  std::string LookupListsError;

  // Opens the user file (creating it when create is set and it does not
  // exist) with its tables. On failure shows the message of its cause,
  // owned by owner, and leaves the database closed. True when open.
  // A file it creates is written whole before it returns: when that fails
  // (odrNotCreated) nothing is shown, the database is closed, no file or
  // journal is left, and CreateFailure() says why for the caller's one
  // message.
  bool OpenUserFile(const std::string& file_name, const std::string& password, bool create,
                    QWidget* owner);
  // The result of the last OpenUserFile.
  OpenDatabaseResult LastOpenResult() const { return last_result_; }
  // Why the last OpenUserFile could not create its file, in the user's
  // words; empty after any other outcome.
  const std::string& CreateFailure() const { return create_failure_; }

  // Checks the file, then connects. detail receives the engine's text of a
  // damaged file.
  OpenDatabaseResult OpenDatabaseFile(const std::string& file_name, const std::string& password,
                                      bool create, std::string& detail);
  // Creates the table when missing, then opens it.
  void OpenOrCreateTable(TAppTable& table);
  // Whether the open file was written by an older release (reads the open
  // "Accounts"; opens "Lists" for a moment).
  bool UpgradeNeeded();
  // Renames the fields and indexes of "Accounts" and "Lists" and the list
  // records of files written by older releases, adding "RecNo" and dropping
  // "GridCols"; "Accounts" must be closed. Each table is rebuilt and swapped
  // in whole, so a failure leaves each table old or new; it propagates, with
  // RestructTable closed. An "Accounts" whose fields are not an older
  // release's raises ETableFieldsDamaged before anything is written.
  void UpgradeFileStructure();
  void StoreFieldDisplayWidths();
  static std::string GetFileFilter();
  static void SyncCursor(TAppTable& source, TAppTable& target);

  // Makes every change to the open user file durable before the command
  // that made it returns: one commit of the file with all its tables'
  // changes, synced (see CommitUserFile below).
  void CommitUserFile() { vl::CommitUserFile(QuorDatabase1); }

  // The idle timer's flush of every changed table. A failure is said once
  // (the change is lost, the file put back to its last commit) and the
  // timer then tries nothing more until the next user change.
  void FlushWhenIdle();
  // After a failed write: the tables closed without writing, the file
  // opened again in the state of its last commit. When it cannot be opened
  // (nothing is said here), it is left closed, OnFileClosed runs, and the
  // result is false.
  bool ReloadUserFile();
  // After a commit whose last sync failed (the commit stands, but the store
  // takes no change until it is opened again): the file opened again,
  // quietly, in that state. Nothing otherwise.
  void ReopenIfCommitUnsynced();
  // The open file was closed by a failure (the window shows no file).
  std::function<void()> OnFileClosed;
  // Opens the user file again after a command on it failed, saying nothing
  // when it cannot (the command's one message says it): true when open.
  bool ReopenAfterFailure(const std::string& file_name, const std::string& password);

  // Closes the tables and the database, all of them also when a close
  // could not write what it held (the file then keeps its last commit, and
  // the close's change is lost); raises the first such failure at the end.
  void CloseDatabase();
  // The user's close of the file (Close File, Exit, another file opened):
  // CloseDatabase, whose failure to write is not raised but returned as the
  // one message that says it, naming the file and the cause, for the
  // caller to show once the window has let go of the file; empty when the
  // close wrote all it had.
  std::string CloseUserFile();
  bool Connected() const { return QuorDatabase1.Connected(); }

  // The settings are kept only when the settings folder exists.
  bool CanSaveSettings() const;
  void SaveSettings();
  // Said once at start-up when a folder could not be made; empty otherwise.
  std::string StartupWarning;

  // The value of a setting (empty for an unknown name).
  std::string Setting(std::string_view name) const;
  bool BoolSetting(std::string_view name) const;
  void SetSetting(std::string_view name, std::string_view value);

 private:
  void DefineAccounts();
  void DefineLookupLists();
  static bool AccountsNeedUpgrade(const TFieldDefs& fields);
  static bool ListsNeedUpgrade(const TFieldDefs& fields, const TIndexDefs& indexes);
  void AccountsAfterOpen();
  // repairable: a damaged file is told to use Repair File (which cannot
  // mend every damage: see app/user_file_schema.h).
  void ShowOpenFailure(OpenDatabaseResult result, const std::string& file_name,
                       const std::string& detail, QWidget* owner, bool repairable = true);
  // After a failed open or creation: closes the tables and the database
  // (a failure to close is not reported over the one that brought us here),
  // then runs OnUnopenedFileClosed.
  void CloseUnopenedFile();
  // Whether the file named in QuorDatabase1, on a disk that cannot be
  // written, was written by an older release: its definitions read with
  // the database and tables read-only; false when that cannot be told.
  // Leaves the database closed.
  bool OlderReleaseOnReadOnlyDisk();
  // Closes what a failed creation opened and deletes the file it began;
  // keeps the cause for CreateFailure.
  void AbandonCreatedFile(const std::string& file_name, const std::string& detail);

  OpenDatabaseResult last_result_ = odrOpened;
  std::string create_failure_;
  // A write failed; the idle flush waits for the next user change.
  bool idle_flush_failed_ = false;
  // Cleared while ReloadUserFile opens the file: its caller says the failure.
  bool say_open_failures_ = true;
  friend void RunUserFileChange(TQuorDatabase&, const std::function<void()>&,
                                const std::string&);
  friend std::string UnhandledFailureText(const std::exception&);
};

// The data module while it exists.
extern TDM* DM;

}  // namespace vl
