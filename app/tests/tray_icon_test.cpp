// The main window in the notification area, with a fake tray: minimising
// and closing to it, restoring, exiting from it, the password asked again
// on restore, and a desktop without a tray.
#include <QApplication>
#include <QCheckBox>
#include <QMenu>

#include "app/settings_dlgs.h"
#include "app/tests/fake_tray.h"
#include "app/tests/program_fixture.h"
#include "app/tray_icon.h"

namespace vl {
namespace {

class TrayTest : public ProgramTest {
 protected:
  // Starts with the settings given True and a new file open, the window
  // shown.
  void StartWith(std::initializer_list<const char*> settings, const std::string& file = "Test") {
    Start();
    for (const char* name : settings) Dm().SetSetting(name, "True");
    NewFile(file);
    Main().show();
  }
  TMainTray& Tray() { return *Main().Tray; }
  void Minimise() {
    Main().showMinimized();
    QApplication::processEvents();  // the window goes to the tray after its state change
  }
  QAction* MenuItem(const char* caption) {
    for (QAction* action : tray_.icon()->Menu()->actions())
      if (action->text() == caption) return action;
    ADD_FAILURE() << "no menu item " << caption;
    return nullptr;
  }

  FakeTray tray_;
};

TEST_F(TrayTest, MinimisingHidesToTheTrayAndAClickOrRestoreBringsItBack) {
  StartWith({"UseTrayIcon"});
  ASSERT_NE(tray_.icon(), nullptr);
  EXPECT_TRUE(tray_.icon()->Visible());
  EXPECT_EQ(tray_.icon()->ToolTip().toStdString(), "Vaultledger");
  for (bool by_click : {true, false}) {
    Minimise();
    EXPECT_TRUE(Tray().InTray);
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(Dm().Connected());  // the file stays open without the password setting
    if (by_click)
      tray_.icon()->Click();
    else
      MenuItem("Restore")->trigger();
    EXPECT_FALSE(Tray().InTray);
    EXPECT_TRUE(Main().isVisible());
    EXPECT_FALSE(Main().isMinimized());
  }
  // Restoring a window that is not in the tray only brings it forward.
  tray_.icon()->Click();
  EXPECT_TRUE(Main().isVisible());
  EXPECT_FALSE(Tray().InTray);
}

TEST_F(TrayTest, TitleBarCloseGoesToTheTrayWhileExitsClose) {
  struct Case {
    const char* how;
    bool from_tray;
  };
  int run = 0;
  for (const Case& c : {Case{"Exit", false}, Case{"Exit", true}, Case{"Exit Vaultledger", true}}) {
    SCOPED_TRACE(std::string(c.how) + (c.from_tray ? " from the tray" : ""));
    StartWith({"UseTrayIcon", "CloseToTray"}, "Run" + std::to_string(++run));
    EXPECT_FALSE(Main().close());
    EXPECT_TRUE(Tray().InTray);
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(Dm().Connected());
    if (!c.from_tray) tray_.icon()->Click();
    if (std::string(c.how) == "Exit")
      Main().actnExit->trigger();
    else
      MenuItem(c.how)->trigger();
    EXPECT_FALSE(Main().isVisible());
    EXPECT_FALSE(Dm().Connected());  // closed for real: the file with it
    program_.reset();
    ShutDownTableEngine();
  }
}

TEST_F(TrayTest, PasswordOnRestoreClosesTheFileAndAsksForItAgain) {
  StartWith({"UseTrayIcon", "PasswordOnRestoreFromTray"});
  for (const char* name : {"Alpha", "Beta", "Gamma"}) {
    AnswerRecord(name, "pw");
    Main().actnAddRecord->trigger();
  }
  const std::string file = CurrentFile;
  Dm().Accounts.SetRecNo(2);
  Minimise();
  EXPECT_FALSE(Dm().Connected());
  EXPECT_TRUE(CurrentFile.empty());
  AnswerOpenFile("pw", file);
  tray_.icon()->Click();
  ASSERT_TRUE(Dm().Connected());
  EXPECT_EQ(Dm().Accounts.RecNo(), 2);
  EXPECT_EQ(Dm().Accounts.FieldByName("Account_Name").AsString(), "Beta");
  // Cancelling the password leaves no file open.
  Minimise();
  AnswerCancel();
  MenuItem("Restore")->trigger();
  EXPECT_TRUE(Main().isVisible());
  EXPECT_FALSE(Dm().Connected());
  EXPECT_EQ(Main().windowTitle().toStdString(), "Vaultledger");
}

TEST_F(TrayTest, WithoutATrayNothingIsHiddenAndTheSettingsAreDisabled) {
  tray_.available = false;
  StartWith({"UseTrayIcon", "CloseToTray", "PasswordOnRestoreFromTray"});
  EXPECT_FALSE(Tray().UseTray);
  EXPECT_FALSE(tray_.icon()->Visible());
  Minimise();
  EXPECT_TRUE(Main().isMinimized());
  EXPECT_FALSE(Tray().InTray);
  EXPECT_TRUE(Dm().Connected());
  modal_.Add([](QDialog& d) {
    auto& dialog = dynamic_cast<TSettingsDlg&>(d);
    ASSERT_NE(dialog.lblNoTray, nullptr);
    for (QCheckBox* box : dialog.Items) {
      const std::string name = box->objectName().toStdString();
      const bool tray_setting =
          name == "UseTrayIcon" || name == "CloseToTray" || name == "PasswordOnRestoreFromTray";
      EXPECT_EQ(box->isEnabled(), !tray_setting) << name;
    }
    dialog.btnCancel->click();
  });
  Main().actnSettings->trigger();
  EXPECT_TRUE(Main().close());  // the title bar closes for real
  EXPECT_FALSE(Dm().Connected());
}

TEST_F(TrayTest, SwitchingTheIconOnInTheSettingsShowsItAtOnce) {
  StartWith({});
  EXPECT_FALSE(tray_.icon()->Visible());
  modal_.Add([](QDialog& d) {
    auto& dialog = dynamic_cast<TSettingsDlg&>(d);
    EXPECT_EQ(dialog.lblNoTray, nullptr);
    for (QCheckBox* box : dialog.Items) {
      EXPECT_TRUE(box->isEnabled());
      if (box->objectName() == "UseTrayIcon") box->setChecked(true);
    }
    dialog.btnOK->click();
  });
  Main().actnSettings->trigger();
  EXPECT_TRUE(Tray().UseTray);
  EXPECT_TRUE(tray_.icon()->Visible());
  Minimise();
  EXPECT_TRUE(Tray().InTray);
}

}  // namespace
}  // namespace vl
