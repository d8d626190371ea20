// The application's message boxes: AppMessageBox with its numbered icon and
// button kinds, ShowAppMessage, and MessageDlg for a message in the
// application's title with a chosen icon and standard buttons. All go
// through the message seam (lib/ui/message_dialogs.h).
//
// Thread use: the GUI thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "lib/ui/message_dialogs.h"

class QWidget;

namespace vl {

// IconKind of AppMessageBox: DO NOT CHANGE THESE VALUES (callers pass them).
enum TAppIconKind : int {
  aikInformation = 0,
  aikQuestion = 1,
  aikWarning = 2,
  aikError = 3,
};

// Buttons of AppMessageBox: DO NOT CHANGE THESE VALUES.
enum TAppButtons : int {
  abOk = 0,
  abOkCancel = 1,
  abYesNo = 2,
};

// Results of AppMessageBox: DO NOT CHANGE THESE VALUES.
enum TAppAnswer : int {
  aaOk = 0,
  aaCancel = 1,
  aaYes = 2,
  aaNo = 3,
};

// The application's title ("Vaultledger" once the program has set it): the
// caption of its messages.
std::string AppTitle();

// A message box owned by owner (may be null), always brought to the
// foreground and kept on top, with the icon of icon_kind (another number: no
// icon) and the buttons of buttons (another number: OK). The result is a
// TAppAnswer; aaOk for a box closed without a button.
int AppMessageBox(QWidget* owner, int icon_kind, std::string_view caption, std::string_view msg,
                  int buttons);

// AppMessageBox with AppTitle() as caption and the OK button.
void ShowAppMessage(QWidget* owner, std::string_view msg, int icon_kind);

// A message in AppTitle() with the icon and the standard buttons (mrOk,
// mrCancel, mrYes, mrNo, in the order shown; the first is the default): the
// id of the chosen button, mrNone when closed without one.
int MessageDlg(QWidget* owner, std::string_view msg, TMessageIcon icon,
               std::initializer_list<int> buttons);

}  // namespace vl
