// The notification-area icon behind a seam: the program asks MakeTrayIcon
// for its icon, a QSystemTrayIcon unless a test installed a factory of its
// own (ScopedTrayIconFactory), so tests decide whether a tray exists and
// click the icon and its menu without a desktop.
//
// Some desktops (and Wayland shells) have no tray: Available() is then
// false, and the program must not hide its window behind an icon that
// cannot be shown.
//
// Ownership: the icon does not own its menu. A ScopedTrayIconFactory is
// installed while it exists (install and destroy them in nested order).
// Thread use: the GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include <QString>

class QMenu;

namespace vl {

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // A notification area exists to show the icon in.
  virtual bool Available() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  virtual void SetToolTip(const QString& text) = 0;
  virtual void SetContextMenu(QMenu* menu) = 0;

  // Called when the icon is clicked with the left button.
  std::function<void()> OnClick;
};

struct TrayIconFactory {
  std::function<std::unique_ptr<TrayIcon>()> make;
  std::function<bool()> available;
};

// The icon of the installed factory (a QSystemTrayIcon by default).
std::unique_ptr<TrayIcon> MakeTrayIcon();
// Whether the installed factory's icons have a notification area.
bool TrayAvailable();

class ScopedTrayIconFactory {
 public:
  explicit ScopedTrayIconFactory(TrayIconFactory factory);
  ~ScopedTrayIconFactory();
  ScopedTrayIconFactory(const ScopedTrayIconFactory&) = delete;
  ScopedTrayIconFactory& operator=(const ScopedTrayIconFactory&) = delete;

 private:
  TrayIconFactory previous_;
};

}  // namespace vl
