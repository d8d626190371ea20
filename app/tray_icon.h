// TMainTray: the main window's life in the notification area: the icon
// with its menu ("Restore", "Exit Vaultledger"), minimising and closing to
// the tray, restoring by a click or "Restore", and closing the user file
// while in the tray when PasswordOnRestoreFromTray asks for its password
// again on leaving.
//
// States: normal (InTray false) and in the tray (InTray true: the window is
// hidden, which on this desktop is what hides its taskbar entry; the file
// is closed with its position remembered when PasswordOnRestoreFromTray is
// set). The window goes to the tray only while UseTray is set, which needs
// the setting UseTrayIcon and a notification area: without one the window
// is never hidden, since nothing could bring it back.
//
// While in the tray the application does not quit when its last visible
// window (a message box, say) closes; it ends by Exit.
//
// Ownership: the main window owns this object, which owns the icon and its
// menu; the data module outlives both.
// Thread use: the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QMenu;

namespace vl {

class TDM;
class TMain;
class TrayIcon;

class TMainTray {
 public:
  TMainTray(TMain& main, TDM& dm);
  ~TMainTray();
  TMainTray(const TMainTray&) = delete;
  TMainTray& operator=(const TMainTray&) = delete;

  TrayIcon& Icon() { return *icon_; }
  QMenu* popTray() const { return menu_.get(); }
  QAction* miRestore;
  QAction* miExit;  // "Exit Vaultledger"

  bool InTray = false;
  bool TrayExitRequested = false;
  bool UseTray = false;

  // UseTray := the setting UseTrayIcon where a tray exists; the icon shown
  // while it is set.
  void ApplyTrayIconSetting();
  // The window was minimised: with UseTray it goes to the tray.
  void WindowMinimized();
  // Hides the window into the tray (TrayIcon1MinimizeToTray).
  void MinimizeToTray();
  // Brings the window back from the tray, or to the front when it is not
  // there; with PasswordOnRestoreFromTray runs Open File, then returns to
  // the remembered record.
  void RestoreFromTray();
  // The tray menu's exit: closes the window for good.
  void ExitFromTray();
  // FormCloseQuery's rule: false when the close goes to the tray instead
  // (UseTrayIcon and CloseToTray set, not in the tray, no exit asked).
  bool CloseAllowed(bool exit_requested);
  // The window's first showing: with UseTray a window not minimised is
  // shown and brought forward.
  void FirstShow();

 private:
  bool Setting(const char* name) const;

  TMain& main_;
  TDM& dm_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<TrayIcon> icon_;
};

}  // namespace vl
