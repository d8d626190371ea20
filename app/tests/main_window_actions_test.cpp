// Which commands of the main window are enabled in each state of the window,
// and the record commands that read the current record: the clipboard, the
// URL, the About box and the place kept across the settings dialog.
#include <set>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTableWidget>

#include "app/about_dlg.h"
#include "app/record_search.h"
#include "app/settings_dlgs.h"
#include "app/tests/program_fixture.h"
#include "app/url_hover.h"
#include "lib/ui/shell.h"

namespace vl {
namespace {

class MainWindowActionsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
  }
  void Add(const std::string& name) {
    // The answer must be queued before the trigger, which opens the record dialog.
    AnswerRecord(name, "pw");
    Main().actnAddRecord->trigger();
  }
  // Sets fields of the current record directly, as a record editor would,
  // and shows them.
  void SetFields(std::initializer_list<std::pair<const char*, const char*>> values) {
    TAppTable& accounts = Dm().Accounts;
    // Edit and Post must enclose the field writes. As this goes around the window's own edit
    // command, the details have to be refreshed by hand afterwards.
    accounts.Edit();
    for (auto [field, value] : values) accounts.FieldByName(field).SetAsString(value);
    accounts.Post();
    Main().ShowRecordDetails();
  }
  std::string Current() { return Dm().Accounts.FieldByName("Account_Name").AsString(); }

  // The names of the enabled commands (the file maintenance commands aside).
  std::set<std::string> Enabled() {
    // Brings the enabled flags up to date first, so the result does not depend on when the window
    // last refreshed them.
    Main().UpdateActions();
    TMain& m = Main();
    const std::pair<const char*, QAction*> actions[] = {
        {"NewFile", m.actnNewFile},
        {"OpenFile", m.actnOpenFile},
        {"CloseFile", m.actnCloseFile},
        {"Exit", m.actnExit},
        {"Add", m.actnAddRecord},
        {"Edit", m.actnEditRecord},
        {"Delete", m.actnDeleteRecord},
        {"Find", m.actnFind},
        {"FindNext", m.actnFindNext},
        {"Columns", m.actnVisibleGridColumns},
        {"Lists", m.actnEditLookupLists},
        {"UpdateField", m.actnUpdateField},
        {"Settings", m.actnSettings},
        {"Defaults", m.actnNewRecordDefaults},
        {"About", m.actnAbout},
        {"Help", m.actnHelp},
        {"CopyLogin", m.actnCopyLoginID},
        {"CopyPassword", m.actnCopyPassword},
        {"CopyUrl", m.actnCopyUrl},
        {"CopyNotes", m.actnCopyNotes},
        {"ClearClipboard", m.actnClearClipboard},
        {"LaunchURL", m.actnLaunchURL},
        {"QuickNext", m.actnQuickFindNext},
        {"QuickPrevious", m.actnQuickFindPrevious},
        {"QuickClear", m.actnClearQuickFind},
        {"First", m.actnFirst},
        {"Prior", m.actnPrior},
        {"Next", m.actnNext},
        {"Last", m.actnLast},
    };
    std::set<std::string> out;
    for (auto [name, action] : actions)
      if (action->isEnabled()) out.insert(name);
    return out;
  }
};

using Names = std::set<std::string>;
// Takes the first set by value, so the shared constants it is called with stay unchanged.
Names Plus(Names a, const Names& b) {
  a.insert(b.begin(), b.end());
  return a;
}
// Erasing a name that is not in the set does nothing, so a wrong name in b would go unnoticed
// here.
Names Minus(Names a, const Names& b) {
  for (const std::string& n : b) a.erase(n);
  return a;
}

const Names kAlways = {"NewFile", "OpenFile", "Exit", "Lists", "Settings", "About", "Help"};
// Built from kAlways, and kOneRecord from this one. Constants in one source file are initialized
// top to bottom, so the three must keep this order.
const Names kOpen = Plus(kAlways, {"CloseFile", "Add", "Columns", "Defaults"});
// One record with a name, a login, a password and an https:// URL, no notes.
const Names kOneRecord =
    Plus(kOpen, {"Edit", "Delete", "Find", "UpdateField", "CopyLogin", "CopyPassword", "CopyUrl",
                 "LaunchURL", "First", "Prior", "Next", "Last"});

// Compares whole sets, so a command enabled by mistake fails the test just as a missing one does.
TEST_F(MainWindowActionsTest, EachStateEnablesItsCommands) {
  struct Case {
    const char* state;
    std::function<void()> set_up;
    Names enabled;
  };
  // Shared starting point of the states with a record. It does its own NewFile because the loop
  // below hands each state a program without a file.
  auto one_record = [this] {
    NewFile();
    Add("Acct");
    SetFields({{"Login_ID", "me"}});
  };
  const Case cases[] = {
      {"no file", [] {}, kAlways},
      {"empty file", [this] { NewFile(); }, kOpen},
      {"one record", one_record, kOneRecord},
      {"filtered to none",
       [&] {
         one_record();
         // The record still exists but the filter hides it, so the record commands go off just as
         // in an empty file.
         Main().cbAccountType->setCurrentText("FTP Server");
         // A failed ASSERT in here leaves this lambda and not the test; the comparison after
         // set_up still runs.
         ASSERT_EQ(Dm().Accounts.RecordCount(), 0);
       },
       kOpen},
      {"quick-find text typed",
       [&] {
         one_record();
         // The outer blanks are there on purpose: together with the all-blank text of the next
         // state they show that blanks alone do not count as a search.
         Main().edQuickFind->setText(" ac ");
       },
       Plus(kOneRecord, {"QuickNext", "QuickPrevious", "QuickClear"})},
      {"quick-find text of blanks",
       [&] {
         one_record();
         Main().edQuickFind->setText("   ");
       },
       kOneRecord},
      {"quick find running",
       [&] {
         one_record();
         // Set directly to hold the window in the middle of a quick find, when deleting a record
         // is blocked.
         Main().QuickFindBusy = true;
       },
       Minus(kOneRecord, {"Delete"})},
      {"clipboard holds text",
       [&] {
         one_record();
         clipboard_.SetText("x", false);
       },
       Plus(kOneRecord, {"ClearClipboard"})},
      {"notes, a search text",
       [&] {
         one_record();
         SetFields({{"Notes", "n"}});
         // FindNext depends on the text of the last search, not on the quick-find box, so it is
         // set in SearchRec.
         Main().SearchRec->SearchText = "a";
       },
       Plus(kOneRecord, {"CopyNotes", "FindNext"})},
      {"URL with a blank and an upper-case prefix",
       [&] {
         one_record();
         // The leading blank and the upper-case prefix must not stop the URL from being launched.
         SetFields({{"URL", " HTTP://example.test"}});
       },
       kOneRecord},
      {"URL of www.",
       [&] {
         one_record();
         SetFields({{"URL", "www.example.test"}});
       },
       kOneRecord},
      {"URL without a prefix",
       [&] {
         one_record();
         // Not a web address, so it cannot be launched, but CopyUrl stays enabled because the
         // field is not empty.
         SetFields({{"URL", "mailto:me@example.test"}});
       },
       Minus(kOneRecord, {"LaunchURL"})},
      {"file closed again",
       [&] {
         one_record();
         Main().actnCloseFile->trigger();
       },
       kAlways},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // The order matters: the program goes first, then the table engine, and the files are removed
    // once neither is using them. Start then builds a new program, so no state inherits anything
    // from the one before.
    program_.reset();
    ShutDownTableEngine();
    // Each state starts from nothing: no files, no settings, empty clipboard.
    std::filesystem::remove_all(Documents());
    std::filesystem::remove_all(Config());
    clipboard_.Clear();
    Start();
    c.set_up();
    EXPECT_EQ(Enabled(), c.enabled);
  }
}

TEST_F(MainWindowActionsTest, CopyingPutsTheStoredValueOnTheClipboard) {
  NewFile();
  Add("Acct");
  // The accented letters take two bytes each in UTF-8, which lets the masks below show whether
  // characters or bytes are counted.
  SetFields({{"Login_ID", "lögin"}, {"Password", "pässwörd"}, {"Notes", "line 1\r\nline 2\r\n"}});
  Dm().SetSetting("MaskLoginID", "True");
  Dm().SetSetting("MaskPassword", "True");
  Main().ApplyViewSettings(true);
  // One star per character: lögin is 5 characters but 6 bytes and shows 5 stars; pässwörd is 8
  // characters but 10 bytes and shows 8.
  EXPECT_EQ(Main().DetailDisplay->item(1, 1)->text().toStdString(), "*****");
  EXPECT_EQ(Main().DetailDisplay->item(2, 1)->text().toStdString(), "********");
  struct Copy {
    QAction* action;
    const char* text;
    bool secret;
  };
  // The copies must hold the stored values although the details show stars. The password alone is
  // marked secret, and the notes' CR LF line ends arrive as plain LF.
  for (const Copy& c : {Copy{Main().actnCopyLoginID, "lögin", false},
                        Copy{Main().actnCopyPassword, "pässwörd", true},
                        Copy{Main().actnCopyUrl, "https://example.test", false},
                        Copy{Main().actnCopyNotes, "line 1\nline 2\n", false}}) {
    SCOPED_TRACE(c.text);
    c.action->trigger();
    EXPECT_EQ(clipboard_.Text(), c.text);
    EXPECT_EQ(clipboard_.Secret(), c.secret);
  }
  // The test makes no UpdateActions call around the clear, so the command's state has to follow
  // the clipboard without one.
  EXPECT_TRUE(Main().actnClearClipboard->isEnabled());
  Main().actnClearClipboard->trigger();
  EXPECT_FALSE(clipboard_.HasText());
  EXPECT_FALSE(Main().actnClearClipboard->isEnabled());
}

TEST_F(MainWindowActionsTest, TheUrlOpensFromTheButtonAndTheDetailsWithAHandOverIt) {
  NewFile();
  Add("Acct");
  // Stored with a leading blank and a blank inside the path, to see that neither keeps the URL
  // from opening.
  SetFields({{"URL", " www.example.test/a b"}});
  RecordedShell shell;
  Main().actnLaunchURL->trigger();
  ASSERT_EQ(shell.Urls().size(), 1u);
  // A bare www. name goes to the browser, not to a file of that name.
  EXPECT_EQ(shell.Urls()[0].scheme(), "http");
  // The host comes out without the leading blank, so the text was trimmed before it was made into
  // a URL.
  EXPECT_EQ(shell.Urls()[0].host(), "www.example.test");

  // The window gets a size and is shown so that the table is laid out and the cell rectangles
  // taken below are real.
  Main().resize(1100, 700);
  Main().show();
  QTableWidget& details = *Main().DetailDisplay;
  // Row 7 is the URL and column 1 the value; the details show the text as stored, untrimmed.
  EXPECT_EQ(details.item(7, 1)->text().toStdString(), " www.example.test/a b");
  auto* hover = details.findChild<TUrlHover*>();
  ASSERT_NE(hover, nullptr);
  const QRect url_cell = details.visualItemRect(details.item(7, 1));
  const QRect name_cell = details.visualItemRect(details.item(0, 1));
  // visualItemRect gives viewport coordinates, so the cell's center can be passed on as the
  // pointer position without a conversion.
  hover->PointerAt(url_cell.center());
  EXPECT_EQ(details.viewport()->cursor().shape(), Qt::PointingHandCursor);
  hover->PointerAt(name_cell.center());
  EXPECT_EQ(details.viewport()->cursor().shape(), Qt::ArrowCursor);
  // A click on the URL's value opens it.
  details.cellClicked(7, 1);
  EXPECT_EQ(shell.Urls().size(), 2u);
  // The signal is emitted directly, as a click would. Row 0 holds the name, so the count must stay
  // at 2.
  details.cellClicked(0, 1);
  EXPECT_EQ(shell.Urls().size(), 2u);
  // Not a URL: no hand, and a click opens nothing.
  SetFields({{"URL", "mailto:me@example.test"}});
  Main().UpdateActions();
  hover->PointerAt(url_cell.center());
  EXPECT_EQ(details.viewport()->cursor().shape(), Qt::ArrowCursor);
  details.cellClicked(7, 1);
  // Still 2: the count covers the button and the first click on the URL, and nothing since.
  EXPECT_EQ(shell.Urls().size(), 2u);
  Main().hide();
}

// A desktop that finds no web browser or launcher refuses what the window
// asks it to open: each command says so once, naming what it opens.
TEST_F(MainWindowActionsTest, WithoutABrowserTheHelpAndTheUrlSaySoInABox) {
  NewFile();
  Add("Acct");
  SetFields({{"URL", "https://example.test/login"}});
  RecordedShell shell;
  // From here on the shell records a request but reports that it failed, which is what brings up
  // the box.
  shell.SetAnswer(false);
  struct Case {
    QAction* action;
    std::string starts, ends;
  };
  const Case cases[] = {
      {Main().actnLaunchURL, "The URL could not be opened", "https://example.test/login"},
      {Main().actnHelp, "The help file could not be opened",
       QCoreApplication::applicationDirPath().toStdString() + "/Vaultledger_Help.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.starts);
    // Counted before the trigger, so that the checks can demand one more request and one more box
    // per command, whatever came earlier.
    const size_t asked = shell.Urls().size();
    const size_t said = messages_.Requests().size();
    c.action->trigger();
    EXPECT_EQ(shell.Urls().size(), asked + 1);
    ASSERT_EQ(messages_.Requests().size(), said + 1);
    const TMessageRequest& box = messages_.Requests().back();
    EXPECT_EQ(box.owner, &Main());
    EXPECT_EQ(box.icon, TMessageIcon::Warning);
    // rfind with position 0 can match only at the start of the text, so this is a prefix test.
    EXPECT_EQ(box.text.rfind(c.starts, 0), 0u) << box.text;
    // The min keeps the unsigned subtraction from wrapping when the text is shorter than the
    // expected end: with 10 characters against 25 the start is 0, and the comparison fails instead
    // of substr throwing.
    EXPECT_EQ(box.text.substr(box.text.size() - std::min(box.text.size(), c.ends.size())), c.ends)
        << box.text;
  }
  // A click on the URL in the details goes the same way.
  const size_t said = messages_.Requests().size();
  // The cell click must report the failure too, not just the menu command.
  Main().DetailDisplay->cellClicked(7, 1);
  ASSERT_EQ(messages_.Requests().size(), said + 1);
  EXPECT_EQ(messages_.Requests().back().text.rfind("The URL could not be opened", 0), 0u);
}

TEST_F(MainWindowActionsTest, TheAboutBoxShowsTheBuildsVersion) {
  bool shown = false;
  modal_.Add([&](QDialog& d) {
    auto& about = dynamic_cast<TAboutDlg&>(d);
    EXPECT_EQ(about.windowTitle().toStdString(), "About Vaultledger");
    EXPECT_EQ(about.L_Title->text().toStdString(), "Vaultledger");
    EXPECT_EQ(about.L_Version->text().toStdString(), "Version " + ProgramVersion());
    about.btnOK->click();
    shown = true;
  });
  Main().actnAbout->trigger();
  // Proves that the handler ran; without it the checks inside the handler could be skipped
  // unnoticed.
  EXPECT_TRUE(shown);
  // The build's own version: digits and dots.
  EXPECT_NE(ProgramVersion().find_first_of("0123456789"), std::string::npos);
  // Finding no other character means digits and dots at most. An empty string would pass this
  // check as well, which is why the line before asks for a digit.
  EXPECT_EQ(ProgramVersion().find_first_not_of("0123456789."), std::string::npos);
}

TEST_F(MainWindowActionsTest, TheSettingsDialogKeepsTheRecordTheSortOrderAndTheFilters) {
  NewFile();
  for (const char* name : {"a", "b", "c", "d"}) Add(name);
  Main().cbSortOrder->setCurrentText("Category");
  // Record 3 is neither the first nor the last of four, so a jump to either end would show.
  Dm().Accounts.SetRecNo(3);
  const std::string current = Current();
  // Closes the settings dialog with OK and no changes, so anything that differs afterwards comes
  // from the window's own handling of the dialog.
  modal_.Add([](QDialog& d) { d.done(mrOk); });
  Main().actnSettings->trigger();
  EXPECT_EQ(Main().cbSortOrder->currentText().toStdString(), "Category");
  EXPECT_EQ(Dm().Accounts.IndexName(), "Category");
  EXPECT_EQ(Current(), current);
  EXPECT_EQ(Main().RememberedRecNo, 3);
  // Another file open: the remembered place is not taken over.
  Main().RememberPosition();
  // Pretends that the position was remembered for a different file.
  Main().RememberedFile = "/elsewhere/other.vltlgr";
  Dm().Accounts.First();
  Main().RestorePosition();
  // The restore must leave the table on record 1, where First put it, and not move it to the
  // remembered place.
  EXPECT_EQ(Dm().Accounts.RecNo(), 1);
  // An empty table remembers -1, and restoring it moves nothing.
  Main().cbAccountType->setCurrentText("FTP Server");
  Main().RememberPosition();
  EXPECT_EQ(Main().RememberedRecNo, -1);
  // Lifts the filter so that the records are back and a wrong move would be visible.
  Main().cbAccountType->setCurrentIndex(0);
  Dm().Accounts.SetRecNo(2);
  Main().RestorePosition();
  // With -1 remembered the restore is skipped, and the table stays on record 2.
  EXPECT_EQ(Dm().Accounts.RecNo(), 2);
}

}  // namespace
}  // namespace vl
