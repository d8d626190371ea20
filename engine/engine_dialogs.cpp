/*
 * Passes the engine's requests for user interaction to the installed object, or to a static
 * base-class object that declines them when none is installed. The pointer is atomic, so lookup
 * takes no lock.
 */
#include "engine/engine_dialogs.h"

#include <atomic>

#include "crypto/secure_wipe.h"
#include "platform/text.h"

namespace vl {

namespace {
std::atomic<TEngineDialogs*> installed{nullptr};
}  // namespace

std::optional<std::string> TEngineDialogs::AskTablePassword(std::string_view) {
  return std::nullopt;
}

std::unique_ptr<TBuildIndexProgressWindow> TEngineDialogs::ShowBuildIndexProgress(
    std::string_view, int32_t) {
  return nullptr;
}

void TEngineDialogs::ProcessMessages() {}

TEngineDialogs& EngineDialogs() {
  static TEngineDialogs none;
  TEngineDialogs* dialogs = installed.load(std::memory_order_acquire);
  return dialogs != nullptr ? *dialogs : none;
}

void SetEngineDialogs(TEngineDialogs* dialogs) {
  installed.store(dialogs, std::memory_order_release);
}

bool ShowTablePasswordDialog(std::string& password, std::string_view table_text) {
  std::optional<std::string> typed = EngineDialogs().AskTablePassword(table_text);
  if (!typed) return false;
  // The old password is wiped first because assign may move to a new buffer and leave the old
  // bytes behind.
  SecureWipe(password);
  password.assign(*typed, 0, Utf8PrefixLength(*typed, kMaxTablePasswordLength));
  SecureWipe(*typed);
  return true;
}

}  // namespace vl
