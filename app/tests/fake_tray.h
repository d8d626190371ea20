// A notification area for tests: icons that exist or not as the test says,
// remember whether they are shown, and can be clicked.
#pragma once

#include <memory>

#include <QString>

#include "app/tray_seam.h"

namespace vl {

class FakeTray {
 public:
  class Icon : public TrayIcon {
   public:
    explicit Icon(FakeTray& tray) : tray_(tray) { tray_.icon_ = this; }
    ~Icon() override {
      if (tray_.icon_ == this) tray_.icon_ = nullptr;
    }
    bool Available() const override { return tray_.available; }
    void SetVisible(bool visible) override { visible_ = visible; }
    bool Visible() const override { return visible_; }
    void SetToolTip(const QString& text) override { tool_tip_ = text; }
    void SetContextMenu(QMenu* menu) override { menu_ = menu; }

    const QString& ToolTip() const { return tool_tip_; }
    QMenu* Menu() const { return menu_; }
    void Click() {
      if (OnClick) OnClick();
    }

   private:
    FakeTray& tray_;
    bool visible_ = false;
    QString tool_tip_;
    QMenu* menu_ = nullptr;
  };

  FakeTray()
      : factory_({[this]() -> std::unique_ptr<TrayIcon> { return std::make_unique<Icon>(*this); },
                  [this] { return available; }}) {}

  bool available = true;
  // The icon made last (the main window's), null once freed.
  Icon* icon() const { return icon_; }

 private:
  Icon* icon_ = nullptr;
  ScopedTrayIconFactory factory_;
};

}  // namespace vl
