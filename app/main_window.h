// TMain: the program's main window. A grid of the open user file's
// accounts, a details panel and a notes view for the current record, a side
// bar with quick find, sort order, two filters and clipboard buttons; the
// file commands (New, Open, Close), the record commands (Add, Edit, Delete)
// and the settings dialogs.
//
// The grid's current row and the table's cursor follow each other; painting
// reads rows by position and never moves the cursor (app/accounts_model.h).
// UpdateActions is the one routine that enables the commands.
//
// Ownership: the window owns its widgets, actions and model; the data
// module (DM) outlives it.
// Thread use: the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "app/record_deletion.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QTableWidget;
class QTimer;
class QWidget;

namespace vl {

class TAccountsModel;
class TDBSearchRec;
class TDM;
class TFileMaintenance;
class TMainTray;
class TQuickFindNames;

class TMain : public QMainWindow {
  Q_OBJECT

 public:
  // args: the program's arguments after its name.
  TMain(TDM& dm, QStringList args, QWidget* parent = nullptr);
  ~TMain() override;

  // Actions (every command of the window).
  QAction *actnNewFile, *actnOpenFile, *actnCloseFile, *actnCompactFile, *actnRepairFile,
      *actnChangePassword, *actnPrintReport, *actnBackupRestore, *actnExit;
  QAction *actnAddRecord, *actnEditRecord, *actnDeleteRecord, *actnFind, *actnFindNext;
  QAction *actnVisibleGridColumns, *actnEditLookupLists, *actnUpdateField, *actnSettings,
      *actnNewRecordDefaults, *actnAbout, *actnHelp;
  QAction *actnCopyLoginID, *actnCopyPassword, *actnCopyUrl, *actnCopyNotes, *actnClearClipboard,
      *actnLaunchURL;
  QAction *actnQuickFindNext, *actnQuickFindPrevious, *actnClearQuickFind;
  QAction *actnFirst, *actnPrior, *actnNext, *actnLast;
  QAction *miDetailsOnRightSide, *miDetailsOnBottom, *miDetailsVisible, *miSidebarVisible;

  QWidget* panSide;
  QLineEdit* edQuickFind;
  QComboBox* cbSortOrder;
  QComboBox* cbAccountType;
  QComboBox* cbCategory;
  QTableView* Grid;
  TAccountsModel* GridModel;
  QSplitter* splitMain;
  QWidget* panRecDisplay;
  QTableWidget* DetailDisplay;
  QCheckBox* chkWordWrap;
  QPlainTextEdit* reNotes;

  void UpdateCaption();
  void EnableDataControls(bool enabled);
  void UpdateActions();
  void ShowRecordDetails();
  void ClearRecordDetails();

  // File commands.
  void OpenUserFile(std::string file_name);
  // 0 cancelled, 1 opened, 2 failed (ask again).
  int ShowOpenFileDialog(std::string& file_name);
  void NewFile();
  // Closes the open file; a close that could not write it is said once,
  // after the window has let go of it, or with say_failure false returned
  // as that message for the caller's own (empty when the close wrote all).
  std::string CloseUserFile(bool say_failure = true);
  bool AskCurrentPassword(std::string& password);
  bool AskNewPassword(std::string& password);

  // The view.
  void LoadGridLayout();
  void SaveGridLayout();
  void LoadSortOrders();
  bool RefreshFilterCombos();
  bool RefreshFilterCombo(QComboBox& combo, const std::string& list_name);
  void ApplyViewSettings(bool refresh);
  void DetailsToBottom();
  void DetailsToRight();
  void SaveSideBarSettings();
  void SortOrderChanged();
  void FilterChanged();
  // The side bar's filter text (empty: no filter).
  std::string SideBarFilter() const;

  // Record commands.
  void EditRecord(bool add);
  // Deletes the selected rows (or the current record) after asking.
  void DeleteRecord();
  // The progress window of a long deletion (app/record_deletion.h).
  TDeletionProgress DeleteProgress;
  void CopyFieldToClipboard(const char* field_name);
  bool CanCopyField(const char* field_name);
  static bool IsUrl(const std::string& text);
  void LaunchUrl();
  void ShowSettings();
  void ShowNewRecordDefaults();
  void QuickFind(bool forward, bool from_next);
  // True while a quick find runs (deleting is disabled meanwhile).
  bool QuickFindBusy = false;
  void RunSearch(bool first);
  // The visible-columns dialog: a check per column, in display order.
  void ChooseVisibleColumns();
  void UpdateField();

  std::unique_ptr<TDBSearchRec> SearchRec;
  // The notification area (app/tray_icon.h).
  std::unique_ptr<TMainTray> Tray;
  // Set by Exit: the close is not diverted to the tray.
  bool ExitRequested = false;
  // The Exit command: closes the window for good.
  void Exit();

  // Position memory: the current file and the RecNo field of the current
  // record (-1: none); RestorePosition finds that record again in the same
  // file.
  void RememberPosition();
  void RestorePosition();
  std::string RememberedFile;
  int32_t RememberedRecNo = -1;

  // Compact, Repair, Change Password, Backup/Restore (app/file_maintenance.h).
  std::unique_ptr<TFileMaintenance> Maintenance;

  // The first showing's work (the file of the arguments or the last one).
  void FirstShow();
  // The placement saved in "Form Settings.ini", fitted to the screens
  // present (centred when it is on none); run once, before the first
  // showing.
  void RestoreWindowPlacement();
  void setVisible(bool visible) override;

 protected:
  // The grid's Delete key; leaving the details panel.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateWidgets();
  void GridCurrentChanged(int row);
  void SyncGridToCursor();
  void RefreshGrid();
  void ResetGridColumns();
  void SaveSetting(const char* name, const std::string& value);
  // Deletes the records of ids in one command; after a Cancel or a failure
  // the reopened file is shown as the window showed it before.
  void DeleteRecords(const std::vector<uint32_t>& ids);
  void ShowReopenedFile(uint32_t current_id);
  std::string FieldText(const char* field_name, bool masked);

  TDM& dm_;
  QStringList args_;
  std::unique_ptr<TQuickFindNames> quick_find_names_;
  bool quick_find_prepare_pending_ = false;
  bool first_show_ = true;
  bool placement_restored_ = false;
  bool syncing_ = false;
  QTimer* idle_timer_;
};

}  // namespace vl
