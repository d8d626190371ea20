/*
 * Builds a button box whose two buttons end the dialog through its virtual done(), so an override
 * there can still refuse to close.
 */
#include "app/dialog_buttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "lib/ui/modal_result.h"

namespace vl {

QDialogButtonBox* AddOkCancel(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel,
                              const char* ok_caption, const char* cancel_caption) {
  auto* box = new QDialogButtonBox(&dialog);
  ok = box->addButton(ok_caption, QDialogButtonBox::AcceptRole);
  cancel = box->addButton(cancel_caption, QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  // With the dialog as context, Qt drops the connection when the dialog is destroyed, so the
  // captured reference is not used afterwards.
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(mrOk); });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(mrCancel); });
  return box;
}

}  // namespace vl
