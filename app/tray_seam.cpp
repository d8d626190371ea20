/*
 * Decides at each call whether an installed factory or Qt's own system tray icon serves the
 * program. One function-local TrayIconFactory holds the replacement: MakeTrayIcon and
 * TrayAvailable consult it, and a scoped object swaps it in and later puts the previous one back.
 */
#include "app/tray_seam.h"

#include <utility>

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

namespace vl {
namespace {

class SystemTrayIcon : public TrayIcon {
 public:
  SystemTrayIcon() {
    QIcon icon = QApplication::windowIcon();
    // Without an application icon the tray entry would be blank, so a standard style icon stands
    // in.
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
    icon_.setIcon(icon);
    QObject::connect(&icon_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       // Other activation reasons, such as a double click or the context menu, are
                       // ignored. OnClick is tested at the click, so it may be set after
                       // construction.
                       if (reason == QSystemTrayIcon::Trigger && OnClick) OnClick();
                     });
  }
  bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
  void SetVisible(bool visible) override { icon_.setVisible(visible); }
  bool Visible() const override { return icon_.isVisible(); }
  void SetToolTip(const QString& text) override { icon_.setToolTip(text); }
  void SetContextMenu(QMenu* menu) override { icon_.setContextMenu(menu); }

 private:
  QSystemTrayIcon icon_;
};

TrayIconFactory& InstalledFactory() {
  static TrayIconFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<TrayIcon> MakeTrayIcon() {
  // The two halves of the factory are tested separately: with only available set, the icon is
  // still Qt's.
  if (InstalledFactory().make) return InstalledFactory().make();
  return std::make_unique<SystemTrayIcon>();
}

bool TrayAvailable() {
  if (InstalledFactory().available) return InstalledFactory().available();
  return QSystemTrayIcon::isSystemTrayAvailable();
}

ScopedTrayIconFactory::ScopedTrayIconFactory(TrayIconFactory factory)
    : previous_(std::exchange(InstalledFactory(), std::move(factory))) {}

ScopedTrayIconFactory::~ScopedTrayIconFactory() { InstalledFactory() = std::move(previous_); }

}  // namespace vl
