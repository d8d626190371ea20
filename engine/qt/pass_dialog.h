// TPassDialog: the modal "Table authentication" dialog that asks for a
// table's password: the table's name, a masked password edit, OK and Cancel.
// OK (cbOkClick) hands the typed text to the password slot it was given and
// clears the edit.
//
// Ownership: created for one use by its caller; owns its controls through Qt
// parenting. The password slot must outlive the dialog.
// Thread use: the GUI thread.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace vl {

class TPassDialog : public QDialog {
 public:
  TPassDialog(std::string& password, QWidget* parent = nullptr);

  QLabel* Label1() const { return label1_; }
  QLabel* lbName() const { return lb_name_; }
  QLineEdit* Pass() const { return pass_; }
  QPushButton* cbOk() const { return cb_ok_; }
  QPushButton* cbCancel() const { return cb_cancel_; }

  void cbOkClick();

 private:
  std::string& password_;
  QLabel* label1_;
  QLabel* lb_name_;
  QLineEdit* pass_;
  QPushButton* cb_ok_;
  QPushButton* cb_cancel_;
};

}  // namespace vl
