#include "app/record_deletion.h"

#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <QLabel>
#include <QProgressBar>

#include "app/app_table.h"
#include "app/data_module.h"
#include "app/progress_cancel_dlg.h"

namespace vl {
namespace {

using Clock = std::chrono::steady_clock;

// Thrown out of the change when the user cancelled, so that
// RunUserFileChange does not commit it; not a std::exception, so that it
// passes through as it is and is never shown.
struct TDeletionCancelled {};

// The progress window, made only when the run outlasts the delay, and
// closed (as Compact closes it) however the run ends.
class TDeletionWindow {
 public:
  TDeletionWindow(QWidget* owner, const std::string& file_name, const TDeletionProgress& settings)
      : owner_(owner), file_name_(file_name), settings_(settings), started_(Clock::now()),
        next_step_(started_) {}
  ~TDeletionWindow() { Close(); }
  TDeletionWindow(const TDeletionWindow&) = delete;
  TDeletionWindow& operator=(const TDeletionWindow&) = delete;

  // Called before each record; sets cancel when the user asked for it.
  void Step(int32_t done, int32_t total, bool& cancel) {
    const Clock::time_point now = Clock::now();
    if (now < next_step_) return;
    next_step_ = now + std::chrono::milliseconds(settings_.step_ms);
    if (!dialog_) {
      if (now - started_ < std::chrono::milliseconds(settings_.delay_ms)) return;
      Show();
    }
    const double percent = total > 0 ? 100.0 * done / total : 0;
    if (settings_.on_step) settings_.on_step(*dialog_, percent);
    QuorDatabase1Progress(*dialog_, percent, cancel);
  }

  void Close() {
    if (!dialog_) return;
    std::unique_ptr<TProgressCancelDlg> dialog = std::move(dialog_);
    dialog->FormClose();
  }

 private:
  void Show() {
    dialog_ = std::make_unique<TProgressCancelDlg>(owner_);
    dialog_->Linger = settings_.linger;
    dialog_->setWindowTitle(QString::fromStdString(
        "Deleting records from user file \"" +
        std::filesystem::path(file_name_).filename().string() + "\""));
    dialog_->Indicator->setRange(0, 100);
    dialog_->Indicator->setValue(0);
    dialog_->lbCaption->setText("Deleting...");
    dialog_->show();
  }

  QWidget* owner_;
  std::string file_name_;
  const TDeletionProgress& settings_;
  Clock::time_point started_;
  Clock::time_point next_step_;
  std::unique_ptr<TProgressCancelDlg> dialog_;
};

}  // namespace

bool DeleteAccounts(TDM& dm, const std::vector<uint32_t>& ids, QWidget* owner,
                    const TDeletionProgress& settings) {
  TDeletionWindow window(owner, dm.QuorDatabase1.DatabaseFileName(), settings);
  // The dataset's one AfterScroll comes before the commit, or before the
  // Cancel is carried out: showing the record then would read its memos,
  // which writes the table's pending changes into the store, where a
  // Cancel could no longer take them back. The caller shows the record
  // afterwards.
  struct ScrollHeld {
    TDM& dm;
    std::function<void()> saved = std::exchange(dm.OnAccountsScroll, nullptr);
    ~ScrollHeld() { dm.OnAccountsScroll = std::move(saved); }
  } scroll_held{dm};
  bool cancelled = false;
  try {
    RunUserFileChange(dm.QuorDatabase1, [&] {
      dm.Accounts.DeleteRecordIds(ids, [&](int32_t done, int32_t total, bool& cancel) {
        window.Step(done, total, cancel);
        cancelled = cancel;
      });
      if (cancelled) throw TDeletionCancelled{};
    }, ids.size() == 1 ? "delete the record again" : "delete the records again");
  } catch (const TDeletionCancelled&) {
    window.Close();
    dm.ReloadUserFile();
    return false;
  } catch (const EUserFileNotSaved&) {
    // The file was put back to its last commit already.
    throw;
  } catch (...) {
    // A record that could not be deleted (a damaged page): the ones
    // deleted before it must not reach the file either.
    window.Close();
    dm.ReloadUserFile();
    throw;
  }
  return true;
}

}  // namespace vl
