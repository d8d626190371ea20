// TProgressCancelDlg: the dialog that compaction, repair and the password
// change of a user file show while they run: a gauge, a centred text and a
// Cancel button. It is application-modal but shown without a nested event
// loop: the operation runs on the GUI thread and its progress handler
// (QuorDatabase1Progress) moves the gauge and processes pending events, so
// the dialog repaints and its Cancel button can be pressed while every
// other window of the program takes no input.
//
// Closing sets the gauge to 100 and keeps processing events for
// kLingerMilliseconds, so the full gauge is seen before the dialog goes.
// The wait goes through Linger, which a test replaces (no test waits).
//
// Ownership: owned by the command that runs the operation, for that run.
// Thread use: the GUI thread.
#pragma once

#include <functional>

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vl {

class TProgressCancelDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kLingerMilliseconds = 500;

  explicit TProgressCancelDlg(QWidget* owner = nullptr);

  QProgressBar* Indicator;  // 0 to 100
  QLabel* lbCaption;
  QPushButton* bnCancel;
  // Set by Cancel (or Escape, or the window's close); cleared on showing.
  bool Cancelled = false;

  // Processes events for the given milliseconds while the dialog closes.
  // Empty: a local event loop ended by a single-shot timer.
  std::function<void(int milliseconds)> Linger;

  // Gauge to 100, linger, then hide.
  void FormClose();
  void bnCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;
  // A new caption widens the dialog to show it whole (lib/ui/dialog_width.h).
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape asks for a cancel; the operation, not the key, ends the dialog.
  void reject() override;

 private:
  bool closing_ = false;
};

// The database's progress handler for the running operation: the gauge
// follows percent_done (rounded, held within 0..100), a pressed Cancel sets
// cancel, and pending events are processed.
void QuorDatabase1Progress(TProgressCancelDlg& dialog, double percent_done, bool& cancel);

}  // namespace vl
