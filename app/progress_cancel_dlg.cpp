/*
 * Shows an operation's progress and collects the user's wish to stop it. The operation reports
 * through QuorDatabase1Progress, which moves the bar, lets pending events run and passes the
 * Cancelled flag back. Cancelling only sets that flag; the dialog stays up until FormClose hides
 * it.
 */
#include "app/progress_cancel_dlg.h"

#include <cmath>

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "lib/ui/dialog_width.h"

namespace vl {

TProgressCancelDlg::TProgressCancelDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle("Operation progress");
  setWindowModality(Qt::ApplicationModal);
  setMinimumWidth(360);
  auto* layout = new QVBoxLayout(this);
  Indicator = new QProgressBar(this);
  Indicator->setRange(0, 100);
  Indicator->setValue(0);
  lbCaption = new QLabel(this);
  lbCaption->setAlignment(Qt::AlignCenter);
  bnCancel = new QPushButton("Cancel", this);
  connect(bnCancel, &QPushButton::clicked, this, [this] { bnCancelClick(); });
  layout->addWidget(Indicator);
  layout->addWidget(lbCaption);
  layout->addWidget(bnCancel, 0, Qt::AlignHCenter);
}

void TProgressCancelDlg::showEvent(QShowEvent* event) {
  // Cleared on showing, so a cancel from an earlier run does not stop the next one.
  Cancelled = false;
  QDialog::showEvent(event);
}

void TProgressCancelDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowTitleChange) FitDialogWidth(*this);
}

void TProgressCancelDlg::bnCancelClick() { Cancelled = true; }

// QDialog calls this for the Escape key. The base version is not called, as it would hide the
// dialog while the operation still runs.
void TProgressCancelDlg::reject() {
  if (!closing_) bnCancelClick();
}

void TProgressCancelDlg::closeEvent(QCloseEvent* event) {
  // Only FormClose ends the dialog; a close from the window is a cancel.
  if (closing_) {
    event->accept();
    return;
  }
  bnCancelClick();
  event->ignore();
}

void TProgressCancelDlg::FormClose() {
  closing_ = true;
  Indicator->setValue(100);
  // From here on the button can no longer record a cancel for work that is over.
  bnCancel->setEnabled(false);
  if (Linger) {
    Linger(kLingerMilliseconds);
  } else {
    // A local event loop keeps the window painting during the wait, so the full bar is seen.
    QEventLoop loop;
    QTimer::singleShot(kLingerMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
  }
  hide();
}

void QuorDatabase1Progress(TProgressCancelDlg& dialog, double percent_done, bool& cancel) {
  // NaN and infinity become 0 before the conversion to int, which is undefined for them; 99.5
  // rounds to 100. cancel is only ever set to true here, so a value set by the caller stays.
  double percent = std::isfinite(percent_done) ? std::round(percent_done) : 0;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  dialog.Indicator->setValue(static_cast<int>(percent));
  if (dialog.Cancelled) cancel = true;
  QCoreApplication::processEvents();
  // A Cancel pressed just now stops the operation at this step already.
  if (dialog.Cancelled) cancel = true;
}

}  // namespace vl
