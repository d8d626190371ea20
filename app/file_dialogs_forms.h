// The dialogs of the file commands: TOpenFileDlg (a user file and its
// password), TNewFileDlg (the name and password of a new user file), and the
// two password dialogs of the password change, TCurrentPasswordDlg and
// TChangePasswordDlg.
//
// Passwords are trimmed of blanks before use and compared case-sensitively.
// The Password members are wiped when the dialog goes, and so is every copy
// the dialogs make of an entry on the way: read them before the dialog goes.
// Each dialog is made for one use; the caller sets its members before it is
// shown and reads them after an OK result (lib/ui/modal_result.h).
//
// Thread use: the GUI thread.
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vl {

// Caption "Vaultledger - Open File". Closing with OK needs an existing file
// and a password; the dialog stays open otherwise, saying why.
class TOpenFileDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TOpenFileDlg(QWidget* owner = nullptr);
  ~TOpenFileDlg() override;

  std::string FileName, Password, InitialDir, Filter, DefaultExt, BrowseDir;

  QLineEdit* edPassword;
  QLineEdit* edFilename;  // the file's name without folder and extension
  QToolButton* btnBrowse;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void Browse();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool first_show_ = true;
};

// Caption "Create New File". A name without a folder lands in
// DefaultFolder with the extension DefaultExt; a browsed file keeps its
// folder.
class TNewFileDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TNewFileDlg(QWidget* owner = nullptr);
  ~TNewFileDlg() override;

  std::string InitialDir, DefaultFolder, Filter, DefaultExt, FileName, Password;

  QLineEdit* edFileName;
  QToolButton* btnBrowse;
  QLineEdit* edPassword;
  QLineEdit* edPassword2;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void Browse();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool first_show_ = true;
  std::string browsed_;  // the full name chosen by browsing, while the edit shows it
};

// Caption "Current Password": OK is enabled exactly while the trimmed entry
// equals Password (set by the caller); the entry is green while it does.
class TCurrentPasswordDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TCurrentPasswordDlg(QWidget* owner = nullptr);
  ~TCurrentPasswordDlg() override;

  std::string Password;

  QLineEdit* edPassword;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void UpdateOK();
  void done(int result) override;
};

// Caption "Change Password": OK is enabled while the trimmed first entry is
// not empty and equals the trimmed second one.
class TChangePasswordDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TChangePasswordDlg(QWidget* owner = nullptr);
  ~TChangePasswordDlg() override;

  std::string Password, Password2;

  QLineEdit* edPassword;
  QLineEdit* edPassword2;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void UpdateOK();
  void done(int result) override;
};

}  // namespace vl
