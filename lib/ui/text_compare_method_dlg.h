// TTextCompareMethodDlg: the dialog that chooses a text compare method, and
// SelectTextCompareMethod, which runs it.
//
// Thread use: the GUI thread only.
#pragma once

#include <QDialog>

#include "lib/text_compare.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace vl {

// Caption "Select Method"; the radio group "Text Compare Method" with the
// items "Contains Text", "Contains Word", "Starts with Text", "Ends with
// Text" and "Exact Match", standing for the methods tcmContainsText,
// tcmContainsWord, tcmStartsWith, tcmEndsWith and tcmExactMatch; the buttons
// "OK" (default, accepts) and "Cancel" (rejects).
//
// Its first showing selects the item of Method (none for a method that has
// no item); its closing stores the method of the selected item in Method
// (Method stays when no item is selected).
class TTextCompareMethodDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TTextCompareMethodDlg(QWidget* owner = nullptr);

  TTextCompareMethod Method = TTextCompareMethod::tcmContainsText;

  QGroupBox* rgMethod;
  QButtonGroup* rgMethodItems;  // ids are the item numbers 0..4
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool shown_ = false;
};

// Runs TTextCompareMethodDlg for method, modally and centred over the active
// window; on OK method takes the chosen method and the result is true.
bool SelectTextCompareMethod(TTextCompareMethod& method);

}  // namespace vl
