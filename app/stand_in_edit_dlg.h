// TStandInEditDlg: a plain record editor for "Accounts" that the main
// window's Add and Edit run until the full record edit dialog exists: the
// eight fields as bound controls, the three lists filled from the lookup
// lists, Save and Cancel. Save appends (or edits) the record, stores the
// controls and the notes, stamps Last_Edit_Date and posts; a new value of a
// list is added to its lookup list.
//
// Thread use: the GUI thread.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace vl {

class TAppTable;
class TBrxComboBox;
class TBrxDateEdit;
class TBrxEdit;
class TBrxQuorDbLookupLists;

class TStandInEditDlg : public QDialog {
  Q_OBJECT

 public:
  TStandInEditDlg(TAppTable& table, TBrxQuorDbLookupLists* lists, bool is_new_record,
                  QWidget* owner = nullptr);

  QWidget* panDetails;
  TBrxEdit* edAccount_Name;
  TBrxComboBox* edLogin_ID;
  TBrxComboBox* edAccount_Type;
  TBrxEdit* edPassword;
  TBrxComboBox* edCategory;
  TBrxEdit* edURL;
  TBrxDateEdit* edDate_Joined;
  QPlainTextEdit* reNotes;
  QPushButton* btnSave;
  QPushButton* btnCancel;

  // Posts the record; raises the table's error (the dialog then stays).
  void SaveRecord();
  void done(int result) override;

 private:
  TAppTable& table_;
  TBrxQuorDbLookupLists* lists_;
  bool is_new_record_;
};

// The current local date and time.
double NowDateTime();

}  // namespace vl
