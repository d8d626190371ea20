// The two dialogs that edit settings: TSettingsDlg (the settings that are
// not hidden, booleans as check boxes) and TNewRecordDefaultsDlg (the values
// a new record starts with, kept in the user file's hidden lookup list
// "New_Record_Defaults").
//
// Thread use: the GUI thread.
#pragma once

#include <vector>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vl {

class TBrxAppSettings;
class TBrxQuorDbLookupLists;

// Caption "Settings". Its first showing reloads the settings file and shows
// one check box per boolean setting that is not hidden; OK stores them and
// saves the file.
class TSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TSettingsDlg(TBrxAppSettings& settings, QWidget* owner = nullptr);

  std::vector<QCheckBox*> Items;  // TagString (the setting's name) in objectName
  QLabel* lblNoTray = nullptr;    // shown when there is no notification area
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void done(int result) override;

 private:
  TBrxAppSettings& settings_;
};

// Caption "New Record Defaults": "Login ID", "Account Type" and "Category",
// each a drop-down of its lookup list with a blank first line. Only OK
// stores the values.
class TNewRecordDefaultsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TNewRecordDefaultsDlg(TBrxQuorDbLookupLists& lists, QWidget* owner = nullptr);

  std::vector<QComboBox*> Items;  // TagString (the list's name) in objectName
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void done(int result) override;

 private:
  TBrxQuorDbLookupLists& lists_;
};

}  // namespace vl
