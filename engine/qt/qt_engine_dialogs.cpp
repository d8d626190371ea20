#include "engine/qt/qt_engine_dialogs.h"

#include <QApplication>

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

void TQtEngineDialogs::ProcessMessages() { QCoreApplication::processEvents(); }

}  // namespace vl
