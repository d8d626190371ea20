// TAboutDlg: the About box ("About Vaultledger"): the program's title, its
// version as the build stamped it, a line on where the program comes from,
// and OK.
//
// Thread use: the GUI thread.
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QPushButton;

namespace vl {

// The program's version as the build stamped it ("0.1").
std::string ProgramVersion();

class TAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutDlg(QWidget* owner = nullptr);

  QLabel* L_Title;
  // "Version " and the program's version.
  QLabel* L_Version;
  QLabel* L_Contact;
  QPushButton* btnOK;
};

}  // namespace vl
