// The settings dialog and the New Record Defaults dialog, run from the main
// window through the modal seam.
#include <QCheckBox>
#include <QComboBox>

#include "app/settings_dlgs.h"
#include "app/tests/program_fixture.h"

namespace vl {
namespace {

TEST_F(ProgramTest, SettingsDialogShowsTheSevenBooleansAndOkWritesThem) {
  Start();
  std::vector<std::string> shown;
  // Queued before the action is triggered, because the dialog runs inside trigger(): the lambda
  // fills it in and clicks a button to end it, so shown is complete when trigger() returns.
  modal_.Add([&](QDialog& d) {
    auto& dialog = dynamic_cast<TSettingsDlg&>(d);
    for (QCheckBox* box : dialog.Items) {
      shown.push_back(box->objectName().toStdString());
      if (box->objectName() == "MaskPassword") box->setChecked(true);
    }
    dialog.btnOK->click();
  });
  Main().actnSettings->trigger();
  EXPECT_EQ(shown, (std::vector<std::string>{"OpenFileAtStartup", "SaveWinPlacement", "MaskLoginID",
                                             "MaskPassword", "UseTrayIcon", "CloseToTray",
                                             "PasswordOnRestoreFromTray"}));
  // OK has to reach two places, the line in Settings.ini and the value the data module holds,
  // without the test loading anything again.
  EXPECT_NE(Bytes(Config() + "Settings.ini").find("MaskPassword=True\r\n"), std::string::npos);
  EXPECT_TRUE(Dm().MaskPasswordOn);
  // Cancel writes nothing.
  modal_.Add([&](QDialog& d) {
    auto& dialog = dynamic_cast<TSettingsDlg&>(d);
    // Clearing each box would turn MaskPassword to False, so finding the True line afterwards
    // shows that Cancel dropped the edits.
    for (QCheckBox* box : dialog.Items) box->setChecked(false);
    dialog.btnCancel->click();
  });
  Main().actnSettings->trigger();
  EXPECT_NE(Bytes(Config() + "Settings.ini").find("MaskPassword=True\r\n"), std::string::npos);
}

TEST_F(ProgramTest, NewRecordDefaultsAreStoredOnOkOnly) {
  Start();
  NewFile();
  auto answer = [&](const char* category, bool ok) {
    // Captured by value, since the lambda runs after answer() has returned and its parameters are
    // gone.
    modal_.Add([=](QDialog& d) {
      auto& dialog = dynamic_cast<TNewRecordDefaultsDlg&>(d);
      ASSERT_EQ(dialog.Items.size(), 3u);
      EXPECT_EQ(dialog.Items[2]->itemText(0).toStdString(), "");  // blank line first
      EXPECT_EQ(dialog.Items[2]->itemText(1).toStdString(), "Default");
      dialog.Items[2]->setEditText(category);
      (ok ? dialog.btnOK : dialog.btnCancel)->click();
    });
  };
  // The spaces around the typed text are dropped before it is stored: "  Games " is read back as
  // "Games".
  answer("  Games ", true);
  Main().actnNewRecordDefaults->trigger();
  std::string value;
  Dm().LookupLists.GetListValue("New_Record_Defaults", "Category", value, "?");
  EXPECT_EQ(value, "Games");
  answer("News", false);
  Main().actnNewRecordDefaults->trigger();
  Dm().LookupLists.GetListValue("New_Record_Defaults", "Category", value, "?");
  EXPECT_EQ(value, "Games");
  // A new record starts with the defaults.
  modal_.Add([](QDialog& d) {
    auto& dialog = dynamic_cast<TEditDlg&>(d);
    // The category comes from the stored default, Games, and not from News, which was cancelled.
    EXPECT_EQ(dialog.edCategory->currentText().toStdString(), "Games");
    dialog.btnCancel->click();
  });
  Main().actnAddRecord->trigger();
}

}  // namespace
}  // namespace vl
