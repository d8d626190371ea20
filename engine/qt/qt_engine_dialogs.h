// TQtEngineDialogs: the engine's dialogs (engine/engine_dialogs.h) as Qt
// windows: TPassDialog for a table's password, TFormBuildIndex for index
// building, and QCoreApplication::processEvents for the message pump.
//
// Ownership: the application creates one, installs it with SetEngineDialogs
// and uninstalls it before destroying it. The windows it opens are top-level
// windows that it or the returned progress window own.
// Thread use: the GUI thread, with a QApplication alive.
#pragma once

#include "engine/engine_dialogs.h"

namespace vl {

class TQtEngineDialogs : public TEngineDialogs {
 public:
  std::optional<std::string> AskTablePassword(std::string_view table_text) override;
  std::unique_ptr<TBuildIndexProgressWindow> ShowBuildIndexProgress(std::string_view table_name,
                                                                    int32_t percent) override;
  void ProcessMessages() override;
};

}  // namespace vl
