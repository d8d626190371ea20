// TReplaceDlg ("Update Field"): replaces one value of Category, Account
// Type or Login ID by another, in every record or only in those the main
// window's filter shows. The matching records are collected first and
// changed afterwards, so a record that leaves the filter when it changes
// does not make the loop skip the next one.
//
// Thread use: the GUI thread.
#pragma once

#include <QDialog>

#include "app/app_table.h"

class QAction;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace vl {

class TBrxQuorDbLookupLists;

class TReplaceDlg : public QDialog {
  Q_OBJECT

 public:
  TReplaceDlg(TAppTable* table, TBrxQuorDbLookupLists* lists, QWidget* owner = nullptr);
  ~TReplaceDlg() override;

  QComboBox* cbFieldName;
  QComboBox* cbCurrentValue;
  QComboBox* cbNewValue;
  QCheckBox* chkRespectFilter;
  QPushButton* btnUpdate;
  QPushButton* btnClose;

  void FieldNameChanged();
  void UpdateEnabled();
  // Runs the update; closes with OK.
  void Replace();

 private:
  TAppTable* table_;
  TBrxQuorDbLookupLists* lists_;
  TAppTable QuorTable1;
};

}  // namespace vl
