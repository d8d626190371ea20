/*
 * Builds a small modal-style box entirely in its constructor: three centred plain-text labels
 * stacked over an OK button. The title's font is worked out before the form-wide font calls and
 * applied again after them, so their order matters. The widgets are children of the dialog, which
 * deletes them.
 */
#include "app/about_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_globals.h"
#include "lib/ui/form_fonts.h"
#include "lib/ui/modal_result.h"

namespace vl {

std::string ProgramVersion() { return VL_VERSION; }

TAboutDlg::TAboutDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString("About ") + kAppTitle);
  auto* layout = new QVBoxLayout(this);
  L_Title = new QLabel(kAppTitle, this);
  QFont title = L_Title->font();
  title.setPointSizeF(title.pointSizeF() * 1.8);
  title.setBold(true);
  L_Title->setFont(title);
  L_Version = new QLabel(QString::fromStdString("Version " + ProgramVersion()), this);
  L_Contact = new QLabel(
      "Keeps account names, logins and passwords in one password-protected, "
      "encrypted file.\n\n" + QString(kCompanyFolder),
      this);
  L_Contact->setWordWrap(true);
  // Plain text: nothing in these labels is markup.
  for (QLabel* label : {L_Title, L_Version, L_Contact}) {
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
  }
  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  btnOK->setDefault(true);
  // Nothing else is connected to the button box, so this is what makes OK close the dialog, with
  // mrOk as its result.
  connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
  layout->addWidget(buttons);
  UseSegoeFontOnForm(*this);
  SetLabelFonts(*this, font().family().toStdString());
  // Set a second time so that the enlarged bold font is the title's last one, whatever the two
  // calls above gave the labels.
  L_Title->setFont(title);
  setMinimumWidth(320);
}

}  // namespace vl
