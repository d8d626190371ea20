/*
 * Moves the main window between the screen and the tray icon. ApplyTrayIconSetting decides
 * UseTray, which the minimize and close paths consult, and InTray records that the window is
 * hidden. Hiding turns off Qt's quit on last window closed; restoring, exiting or destroying the
 * tray while hidden turns it on again.
 */
#include "app/tray_icon.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>

#include "app/app_globals.h"
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/tray_seam.h"
#include "platform/text.h"

namespace vl {

TMainTray::TMainTray(TMain& main, TDM& dm)
    : main_(main), dm_(dm), menu_(std::make_unique<QMenu>()), icon_(MakeTrayIcon()) {
  miRestore = menu_->addAction("Restore", [this] { RestoreFromTray(); });
  miExit = menu_->addAction("Exit Vaultledger", [this] { ExitFromTray(); });
  icon_->SetToolTip("Vaultledger");
  icon_->SetContextMenu(menu_.get());
  icon_->OnClick = [this] { RestoreFromTray(); };
  icon_->SetVisible(false);
}

TMainTray::~TMainTray() {
  icon_->SetVisible(false);
  if (InTray) QGuiApplication::setQuitOnLastWindowClosed(true);
}

bool TMainTray::Setting(const char* name) const { return dm_.BoolSetting(name); }

void TMainTray::ApplyTrayIconSetting() {
  // Without an available tray UseTray is false even when the setting is on, so MinimizeToTray
  // minimizes the window normally instead of hiding it.
  UseTray = Setting("UseTrayIcon") && icon_->Available();
  icon_->SetVisible(UseTray);
}

void TMainTray::WindowMinimized() {
  if (UseTray && !InTray) MinimizeToTray();
}

void TMainTray::MinimizeToTray() {
  if (!UseTray) {
    main_.showMinimized();
    return;
  }
  // While the main window is hidden, closing another window that is the last visible one would
  // otherwise end the program.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  main_.hide();
  InTray = true;
  if (Setting("PasswordOnRestoreFromTray") && dm_.Connected()) {
    // The position is remembered before the file closes; RestoreFromTray puts it back after
    // triggering the open action.
    main_.RememberPosition();
    main_.CloseUserFile();
  }
}

void TMainTray::RestoreFromTray() {
  if (!InTray) {
    main_.raise();
    main_.activateWindow();
    return;
  }
  main_.showNormal();
  main_.raise();
  main_.activateWindow();
  InTray = false;
  QGuiApplication::setQuitOnLastWindowClosed(true);
  if (Setting("PasswordOnRestoreFromTray")) {
    main_.actnOpenFile->trigger();
    main_.RestorePosition();
  }
}

void TMainTray::ExitFromTray() {
  // Makes CloseAllowed let a visible window close even when CloseToTray would send it to the tray.
  TrayExitRequested = true;
  const bool hidden = InTray;
  QGuiApplication::setQuitOnLastWindowClosed(true);
  // A hidden window's close ends no event loop by itself.
  if (main_.close() && hidden) QCoreApplication::exit(0);
}

bool TMainTray::CloseAllowed(bool exit_requested) {
  if (InTray || exit_requested || TrayExitRequested || !UseTray) return true;
  if (!(Setting("UseTrayIcon") && Setting("CloseToTray"))) return true;
  MinimizeToTray();
  return false;
}

void TMainTray::FirstShow() {
  if (UseTray && !main_.isMinimized()) {
    main_.showNormal();
    main_.raise();
    main_.activateWindow();
  }
}

}  // namespace vl
