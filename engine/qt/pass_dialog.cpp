/*
 * Builds a small password form and, on OK, copies the typed text as UTF-8 into the string the
 * caller supplied. Cancel only rejects the dialog, leaving that string as it was.
 */
#include "engine/qt/pass_dialog.h"

#include <QGuiApplication>
#include <QScreen>

#include "crypto/secure_wipe.h"

namespace vl {

TPassDialog::TPassDialog(std::string& password, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      password_(password),
      label1_(new QLabel(QStringLiteral("Password:"), this)),
      lb_name_(new QLabel(this)),
      pass_(new QLineEdit(this)),
      cb_ok_(new QPushButton(QStringLiteral("OK"), this)),
      cb_cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Table authentication"));
  setFixedSize(216, 118);
  QFont form_font(QStringLiteral("MS Sans Serif"));
  form_font.setPixelSize(11);
  setFont(form_font);
  // Centring uses rect(), so the fixed size must already be set.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }

  label1_->move(8, 36);
  lb_name_->setGeometry(8, 8, 193, 13);
  lb_name_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  pass_->setGeometry(72, 32, 130, 21);
  pass_->setEchoMode(QLineEdit::Password);
  cb_ok_->setGeometry(8, 72, 75, 25);
  cb_ok_->setDefault(true);
  cb_cancel_->setGeometry(128, 72, 75, 25);

  connect(cb_ok_, &QPushButton::clicked, this, [this] { cbOkClick(); });
  connect(cb_cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TPassDialog::cbOkClick() {
  QByteArray typed = pass_->text().toUtf8();
  // The old content is wiped before assign, which may switch to a larger buffer and release this
  // one. The temporary UTF-8 copy is wiped only after its bytes have been copied out.
  SecureWipe(password_);
  password_.assign(typed.constData(), static_cast<size_t>(typed.size()));
  SecureWipe(typed.data(), static_cast<size_t>(typed.size()));
  pass_->clear();
  accept();
}

}  // namespace vl
