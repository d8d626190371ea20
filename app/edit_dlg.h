// TEditDlg: the record edit dialog. It adds a new account record or edits
// the current one of the accounts table: bound controls for the fields
// (matched by FieldName), drop-down lists filled from the lookup lists,
// plain-text notes, and the random password generator.
//
// Life: the caller creates it for one use, sets the members below, shows it
// modally and frees it. The first showing loads the controls (defaults and
// today for a new record, else the current record). Closing decides by
// Modified and SaveClicked (done): unchanged closes with mrCancel; Save
// stores the record (mrOk); Cancel or any other close with changes asks
// Yes / No / Edit, and a question closed without a choice keeps editing.
//
// Saving never leaves the table half-way: a value the table cannot take
// (a mistyped Date Joined) is refused before the table is touched, and a
// failed post cancels the pending insert or edit, so the dialog stays open
// with its values and the next Save starts afresh. Each bound edit takes no
// more than its field stores (UTF-8 bytes), and the generator makes no
// password longer than the Password field.
//
// Ownership: Table, LookupLists and AppSettings are not owned and must
// outlive the dialog.
// Thread use: the GUI thread.
#pragma once

#include <cstdint>

#include <QDialog>

#include "lib/string_list.h"
#include "platform/date_time.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolBar;
class QToolBox;

namespace vl {

class TAppTable;
class TBrxAppSettings;
class TBrxComboBox;
class TBrxDateEdit;
class TBrxEdit;
class TBrxQuorDbLookupLists;

// The current local date and time.
TDateTime NowDateTime();

class TEditDlg : public QDialog {
  Q_OBJECT

 public:
  // The id of the "Edit" button of the closing question ("Yes" and "No"
  // answer mrYes and mrNo).
  static constexpr int kEditAnswer = 100;

  explicit TEditDlg(QWidget* owner = nullptr);

  // Set by the caller before showing.
  TAppTable* Table = nullptr;
  TBrxQuorDbLookupLists* LookupLists = nullptr;  // may be null or closed
  TBrxStringList FieldLookupListNames;           // kept; the controls name their lists
  TBrxAppSettings* AppSettings = nullptr;        // may be null: no settings kept
  bool IsNewRecord = false;
  uint32_t RecordId = 0;  // the record edited, taken by LoadFromRecord

  bool FirstShow = true;
  bool SaveClicked = false;
  bool Modified = false;

  QLabel* lblEditStatus;
  QToolBox* ibEdit;
  QWidget* panDetails;
  TBrxEdit* edAccount_Name;
  TBrxComboBox* edLogin_ID;
  TBrxComboBox* edAccount_Type;
  TBrxEdit* edPassword;
  TBrxComboBox* edCategory;
  TBrxEdit* edURL;
  TBrxDateEdit* edDate_Joined;
  QWidget* panNotes;
  QToolBar* tbNotes;  // hidden
  QAction* btnFixParagraphs;
  QPlainTextEdit* reNotes;
  QGroupBox* grpPasswordGenerator;
  QSpinBox* sePasswordLength;
  QSpinBox* sePasswordDigits;
  QPushButton* btnGeneratePassword;
  QPushButton* btnSave;
  QPushButton* btnCancel;

  // Fills every editable lookup combo box of container (and of its child
  // containers) from its lookup list, with a blank first item.
  void LoadLookupCombos(QWidget& container);
  void LoadFromRecord();
  // Stores the controls into a new or the current record and posts it, then
  // adds new values of the lists to their lookup lists. Raises the table's
  // error after cancelling the pending insert or edit.
  void SaveRecord();
  void SetModified(bool value);
  // "Generate": a password of the spins' length and digits into edPassword.
  void GeneratePassword();
  void FixNoteParagraphs();

  // The longest password the Password field takes (30 when there is no
  // table to ask).
  int MaxPasswordLength() const;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  // FormCloseQuery: true when the dialog may close, with its result.
  bool CanClose(int& result);
  // FormClose: the spins kept in the settings.
  void FormClose();
  // Checks the values, then SaveRecord; a refusal or failure is shown and
  // false returned.
  bool TrySaveRecord();
  void LoadSpins();
};

}  // namespace vl
