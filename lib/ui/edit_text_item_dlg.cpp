/*
 * Asks for one line of text in a modal dialog. EditTextItem builds the dialog on the stack,
 * replaces its default caption and prompt, loads the text and shows it; the caller's string is
 * written only after OK.
 */
#include "lib/ui/edit_text_item_dlg.h"

#include <limits>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "lib/ui/form_placement.h"
#include "lib/ui/modal_result.h"
#include "platform/text.h"

namespace vl {

TEditTextItemDlg::TEditTextItemDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Edit Item"));
  PromptLabel = new QLabel(QStringLiteral("Item Text"), this);
  edText = new QLineEdit(this);
  // With a buddy set, a mnemonic in the prompt (an "&" before a letter) moves the focus to the
  // edit.
  PromptLabel->setBuddy(edText);
  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  btnOK->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PromptLabel);
  layout->addWidget(edText);
  layout->addWidget(buttons);
  setMinimumWidth(320);
}

void TEditTextItemDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Later show events, as after hiding the dialog, keep the user's cursor and selection.
  if (shown_) return;
  shown_ = true;
  edText->setFocus();
  edText->selectAll();
}

bool EditTextItem(QWidget* owner, std::string& text, int max_length, std::string_view prompt,
                  std::string_view caption) {
  TEditTextItemDlg dialog(owner);
  dialog.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
  dialog.PromptLabel->setText(
      QString::fromUtf8(prompt.data(), static_cast<qsizetype>(prompt.size())));
  // The toolkit's edit limits its text unless told otherwise; 0 means none.
  dialog.edText->setMaxLength(max_length > 0 ? max_length : std::numeric_limits<int>::max());
  // Must follow setMaxLength: QLineEdit cuts the text at the limit in force, which is 32767 by
  // default. The limit counts UTF-16 units, not the bytes of text, so "é" counts as 1 but comes
  // back as 2 bytes.
  dialog.edText->setText(QString::fromStdString(text));
  if (ShowFormCentred(owner, dialog, true) != mrOk) return false;
  // Trimming can leave an empty string, and the result is still true; callers that need a value
  // must check for it.
  text = std::string(Trim(dialog.edText->text().toStdString()));
  return true;
}

}  // namespace vl
