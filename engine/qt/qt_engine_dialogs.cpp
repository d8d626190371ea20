#include "engine/qt/qt_engine_dialogs.h"

#include <QApplication>
#include <QEventLoop>

#include "crypto/secure_wipe.h"
#include "engine/qt/build_index_form.h"
#include "engine/qt/pass_dialog.h"

namespace vl {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class TQtBuildIndexWindow : public TBuildIndexProgressWindow {
 public:
  TQtBuildIndexWindow(std::string_view table_name, int32_t percent)
      : form_(nullptr) {
    form_.lbTable()->setText(FromUtf8(table_name));
    form_.Gauge()->SetProgress(percent);
    form_.show();
  }
  void SetProgress(int32_t percent) override { form_.Gauge()->SetProgress(percent); }

 private:
  TFormBuildIndex form_;
};

}  // namespace

std::optional<std::string> TQtEngineDialogs::AskTablePassword(std::string_view table_text) {
  std::string typed;
  TPassDialog dialog(typed);
  dialog.Pass()->clear();
  dialog.lbName()->setText(FromUtf8(table_text));
  if (dialog.exec() != QDialog::Accepted) {
    SecureWipe(typed);
    return std::nullopt;
  }
  std::optional<std::string> result(std::move(typed));
  return result;
}

std::unique_ptr<TBuildIndexProgressWindow> TQtEngineDialogs::ShowBuildIndexProgress(
    std::string_view table_name, int32_t percent) {
  return std::make_unique<TQtBuildIndexWindow>(table_name, percent);
}

void TQtEngineDialogs::ProcessMessages() {
  // The engine asks while it works under its locks (sorting an index): a
  // click or key handled here could call back into it on the same thread.
  // The window system's paint and expose work goes through; user input
  // and socket notifiers wait (timers still run: the application's idle
  // timer only flushes tables, which the engine's own locks order).
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers);
}

}  // namespace vl
