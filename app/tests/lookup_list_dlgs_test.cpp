// The list editors driven as a person would, answered through the seams.
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

#include "app/lookup_list_dlgs.h"
#include "app/tests/program_fixture.h"
#include "lib/ui/edit_text_item_dlg.h"
#include "lib/ui/list_controls.h"

namespace vl {
namespace {

using Lines = std::vector<std::string>;

// Tests the list editing dialogs by queuing answers in modal_ and messages_ and then triggering
// the commands that consume them. An answer has to be queued before the command that opens its
// dialog or asks its question. SetUp creates a new file, so a test begins with the default lists,
// and edits are checked twice: in the open dialog through Lines(), and after it closes by loading
// the list again with Stored.
class ListEditorTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    NewFile();
  }
  Lines Stored(const std::string& name) {
    TBrxStringList list;
    Dm().LookupLists.LoadList(list, name);
    return list.Lines();
  }
  // The next EditTextItem answers text and OK.
  void AnswerText(const std::string& text) {
    // The handler runs after this method has returned, so it captures text by value. The reference
    // cast throws std::bad_cast if some other dialog comes up first.
    modal_.Add([=](QDialog& d) {
      auto& dialog = dynamic_cast<TEditTextItemDlg&>(d);
      dialog.edText->setText(QString::fromStdString(text));
      dialog.btnOK->click();
    });
  }
  // Runs the plain-list editor on name with what the test does in it.
  bool EditPlain(const std::string& name, std::function<void(TBrxEditListDlg&)> work) {
    modal_.Add([=](QDialog& d) { work(dynamic_cast<TBrxEditListDlg&>(d)); });
    return Dm().LookupLists.EditList(name, &Main());
  }
};

// The steps build on each other: every expected list starts from the lines and the selection the
// previous step left.
TEST_F(ListEditorTest, ToolCommandsOfAnUnsortedList) {
  // Make the Category list unsorted for the moves.
  Dm().LookupLists.LookupListDefs().FindDef("Category")->Sorted = false;
  EXPECT_TRUE(EditPlain("Category", [&](TBrxEditListDlg& dlg) {
    EXPECT_EQ(dlg.Lines(), (Lines{"Default", "Games", "News"}));
    EXPECT_EQ(dlg.ListBox->currentRow(), 0);  // the first item selected
    dlg.ListBox->clearSelection();
    dlg.UpdateActions();
    EXPECT_FALSE(dlg.actnMoveItemUp->isEnabled());  // nothing selected: no move
    EXPECT_FALSE(dlg.actnMoveItemDown->isEnabled());
    EXPECT_FALSE(dlg.actnEditItem->isEnabled());
    // Called directly because triggering a disabled action does nothing; the method itself has to
    // leave the list alone when no row is selected.
    dlg.MoveItem(1);
    EXPECT_EQ(dlg.Lines(), (Lines{"Default", "Games", "News"}));
    AnswerText("Alpha");
    dlg.actnAddItem->trigger();
    EXPECT_EQ(dlg.ListBox->currentItem()->text().toStdString(), "Alpha");
    // The new item went in at the end, row 3, and became the current one, so two moves up bring it
    // to row 1, between Default and Games.
    dlg.actnMoveItemUp->trigger();
    dlg.actnMoveItemUp->trigger();
    EXPECT_EQ(dlg.Lines(), (Lines{"Default", "Alpha", "Games", "News"}));
    AnswerText("Beta");
    dlg.actnEditItem->trigger();
    EXPECT_EQ(dlg.Lines(), (Lines{"Default", "Beta", "Games", "News"}));
    AnswerText("   ");  // trimmed to an empty item
    dlg.actnAddItem->trigger();
    dlg.actnSortList->trigger();
    // The blank item sorts to the front, which makes row 0 a start that matches neither search
    // below.
    EXPECT_EQ(dlg.Lines(), (Lines{"", "Beta", "Default", "Games", "News"}));
    // Find by the compare method (contains text).
    dlg.edFind->setText("am");
    dlg.ListBox->clearSelection();
    SelectListBoxItem(*dlg.ListBox, 0);
    dlg.actnFindFirst->trigger();
    EXPECT_EQ(dlg.ListBox->currentItem()->text().toStdString(), "Games");
    dlg.edFind->setText("e");
    // Games contains an "e" too, so the search has to begin after the current row to reach News.
    dlg.actnFindNext->trigger();
    EXPECT_EQ(dlg.ListBox->currentItem()->text().toStdString(), "News");
    // Delete the selected item, after saying yes.
    messages_.Add(mrYes);
    // News is still selected from the search, so it is the item that goes.
    dlg.actnDeleteItem->trigger();
    EXPECT_EQ(dlg.Lines(), (Lines{"", "Beta", "Default", "Games"}));
    dlg.btnOK->click();
  }));
  // The blank item is dropped on OK.
  EXPECT_EQ(Stored("Category"), (Lines{"Beta", "Default", "Games"}));
}

TEST_F(ListEditorTest, RestoreDefaultsAndClear) {
  TBrxStringList mine;
  mine.Add("Mine");
  mine.Add("Web Site");
  Dm().LookupLists.SaveList(mine, "Account_Type", true);
  EditPlain("Account_Type", [&](TBrxEditListDlg& dlg) {
    messages_.Add(mrCancel);
    dlg.actnRestoreDefaults->trigger();
    EXPECT_EQ(dlg.Lines(), (Lines{"Mine", "Web Site"}));
    messages_.Add(mrYes);  // keep the others
    dlg.actnRestoreDefaults->trigger();
    // Yes merges: Mine stays, Web Site, present on both sides, appears once, and the result is
    // sorted.
    EXPECT_EQ(dlg.Lines(),
              (Lines{"FTP Server", "Message Server", "Mine", "Online Store", "Web Site"}));
    messages_.Add(mrNo);  // the defaults only
    dlg.actnRestoreDefaults->trigger();
    EXPECT_EQ(dlg.Lines(), (Lines{"FTP Server", "Message Server", "Online Store", "Web Site"}));
    messages_.Add(mrNo);
    dlg.actnClearList->trigger();
    // Answering No to the clear question leaves the four defaults in place.
    EXPECT_EQ(dlg.Lines().size(), 4u);
    messages_.Add(mrYes);
    dlg.actnClearList->trigger();
    EXPECT_TRUE(dlg.Lines().empty());
    dlg.btnCancel->click();
  });
  EXPECT_EQ(Stored("Account_Type"), (Lines{"Mine", "Web Site"}));  // Cancel stores nothing
  // An unknown list name returns false without opening a dialog, so no handler is queued for it.
  EXPECT_FALSE(Dm().LookupLists.EditList("Nope", nullptr));
}

TEST_F(ListEditorTest, NameValueEditorAndTheChooser) {
  TBrxStringList lines;
  lines.SetText("Category=Games\r\nbad line\r\nLogin_ID=me\r\n");
  Dm().LookupLists.SaveList(lines, "New_Record_Defaults", true);
  modal_.Add([&](QDialog& d) {
    auto& chooser = dynamic_cast<TSelectListDlg&>(d);
    std::vector<std::string> shown;
    for (int i = 0; i < chooser.lbLookups->count(); ++i)
      shown.push_back(chooser.lbLookups->item(i)->text().toStdString());
    // The chooser shows display names, such as Login I.D. for the list stored as Login_ID.
    EXPECT_EQ(shown, (Lines{"Account Type", "Category", "Login I.D."}));  // hidden left out
    chooser.lbLookups->setCurrentRow(1);
    // Queued from inside the chooser's handler, because the editor opens on top of the chooser
    // while that one is still running.
    modal_.Add([](QDialog& e) {
      auto& editor = dynamic_cast<TBrxEditListDlg&>(e);
      editor.btnOK->click();
    });
    chooser.btnEditList->click();
    // OK in the editor counts as a change even though no line was edited.
    EXPECT_TRUE(chooser.Changed);
    chooser.btnClose->click();
  });
  EXPECT_TRUE(Dm().LookupLists.EditLookupLists(false, &Main()));

  modal_.Add([&](QDialog& d) {
    auto& dialog = dynamic_cast<TEditNameValueListDlg&>(d);
    // The line without an equals sign is gone by the time the editor shows the list.
    EXPECT_EQ(dialog.Lines(), (Lines{"Category=Games", "Login_ID=me"}));
    dialog.btnAdd->click();
    // The two loaded pairs fill rows 0 and 1, so the added row is 2. Its name matches Category
    // without regard to case, and on OK the earlier pair wins and this row is dropped.
    dialog.ValueList->item(2, 0)->setText("category");  // a name given already
    dialog.ValueList->item(2, 1)->setText("x");
    dialog.btnAdd->click();
    dialog.ValueList->item(3, 0)->setText("Account_Type");
    dialog.ValueList->item(3, 1)->setText("Web Site");
    dialog.btnOK->click();
  });
  EXPECT_TRUE(Dm().LookupLists.EditList("New_Record_Defaults", &Main()));
  // The pairs keep their row order; they are not sorted by name.
  EXPECT_EQ(Stored("New_Record_Defaults"),
            (Lines{"Category=Games", "Login_ID=me", "Account_Type=Web Site"}));
}

}  // namespace
}  // namespace vl
