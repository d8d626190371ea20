// The engine's small windows behind callbacks: the "Table authentication"
// password dialog, the "Building indexes..." progress window, and the points
// where a long operation lets the application process its window messages.
// The engine itself never shows a window and links no GUI toolkit: by
// default the password request is refused, no progress window appears and
// no messages are processed. The application installs its own
// implementation (engine/qt/ has the Qt one) with SetEngineDialogs.
//
// Ownership: SetEngineDialogs does not take ownership; the installed object
// must outlive its installation (uninstall it with SetEngineDialogs(nullptr)
// before destroying it). A progress window belongs to the caller that asked
// for it and closes when released.
// Thread use: install at start-up, before other threads use the engine; the
// dialogs themselves are called on the GUI thread under the session lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

// The shown "Building indexes..." window; destroying it closes it.
class TBuildIndexProgressWindow {
 public:
  virtual ~TBuildIndexProgressWindow() = default;
  // Sets the gauge to a percentage 0..100.
  virtual void SetProgress(int32_t percent) = 0;
};

class TEngineDialogs {
 public:
  virtual ~TEngineDialogs() = default;

  // Asks for a table's password, showing table_text (the table's name in
  // double quotes). The typed text on OK, nothing on Cancel. Default:
  // nothing (refused).
  virtual std::optional<std::string> AskTablePassword(std::string_view table_text);

  // Shows the progress window for a table while its indexes are built,
  // with the gauge at percent. Default: no window (nullptr).
  virtual std::unique_ptr<TBuildIndexProgressWindow> ShowBuildIndexProgress(
      std::string_view table_name, int32_t percent);

  // Lets the application process its pending window messages during a long
  // operation. Default: nothing.
  virtual void ProcessMessages();
};

// The installed dialogs, or the default ones.
TEngineDialogs& EngineDialogs();
// Installs dialogs; nullptr goes back to the default.
void SetEngineDialogs(TEngineDialogs* dialogs);

// Longest table password the engine keeps, in bytes.
inline constexpr size_t kMaxTablePasswordLength = 255;

// Asks through EngineDialogs() for a table's password. On OK the typed
// password, cut to kMaxTablePasswordLength bytes at a character boundary,
// replaces password and the result is true; on Cancel password stays as it
// was and the result is false. The typed text is wiped from memory the
// engine owns.
bool ShowTablePasswordDialog(std::string& password, std::string_view table_text);

}  // namespace vl
