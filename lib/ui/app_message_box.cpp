/*
 * Turns each message call into a TMessageRequest and passes it to ShowMessageRequest.
 * AppMessageBox translates its callers' fixed numbers into an icon and mr ids, then the chosen id
 * back into a TAppAnswer; ShowAppMessage goes through it and drops the answer. MessageDlg fills
 * the request itself and returns the mr id untranslated.
 */
#include "lib/ui/app_message_box.h"

#include <QGuiApplication>

namespace vl {
namespace {

TMessageIcon IconOfKind(int icon_kind) {
  switch (icon_kind) {
    case aikInformation: return TMessageIcon::Information;
    case aikQuestion: return TMessageIcon::Question;
    case aikWarning: return TMessageIcon::Warning;
    case aikError: return TMessageIcon::Error;
    default: return TMessageIcon::None;
  }
}

}  // namespace

// Asks Qt at each call, so a display name set later shows in the next message.
std::string AppTitle() { return QGuiApplication::applicationDisplayName().toStdString(); }

int AppMessageBox(QWidget* owner, int icon_kind, std::string_view caption, std::string_view msg,
                  int buttons) {
  TMessageRequest request;
  request.owner = owner;
  request.icon = IconOfKind(icon_kind);
  request.caption = caption;
  request.text = msg;
  request.topmost = true;
  switch (buttons) {
    case abOkCancel: request.buttons = {{mrOk, ""}, {mrCancel, ""}}; break;
    case abYesNo: request.buttons = {{mrYes, ""}, {mrNo, ""}}; break;
    default: request.buttons = {{mrOk, ""}}; break;
  }
  // Ids other than these three, mrNone included, become aaOk. A yes/no box can therefore also
  // return aaOk, so test for aaYes rather than for "not aaNo".
  switch (ShowMessageRequest(request)) {
    case mrCancel: return aaCancel;
    case mrYes: return aaYes;
    case mrNo: return aaNo;
    default: return aaOk;
  }
}

void ShowAppMessage(QWidget* owner, std::string_view msg, int icon_kind) {
  AppMessageBox(owner, icon_kind, AppTitle(), msg, abOk);
}

int MessageDlg(QWidget* owner, std::string_view msg, TMessageIcon icon,
               std::initializer_list<int> buttons) {
  TMessageRequest request;
  request.owner = owner;
  request.icon = icon;
  request.caption = AppTitle();
  request.text = msg;
  for (int id : buttons) request.buttons.push_back({id, ""});
  return ShowMessageRequest(request);
}

}  // namespace vl
