// The main window over an open file: the grid's model under the model
// checker, the side-bar filters, sort orders and quick find.
#include <set>
#include <string>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTableWidget>

#include "app/accounts_model.h"
#include "app/color_text.h"
#include "app/main_grid_layout.h"
#include "app/replace_dlg.h"
#include "app/tests/damaged_file.h"
#include "app/tests/program_fixture.h"

namespace vl {
namespace {

class MainWindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    NewFile();
  }
  void Add(const std::string& name, const std::string& type) {
    AnswerRecord(name, "pw", type);
    Main().actnAddRecord->trigger();
  }
  std::string Current() { return Dm().Accounts.FieldByName("Account_Name").AsString(); }
  // The number of records of that type, counted directly.
  int Count(const std::string& type) {
    int n = 0;
    TAppTable& table = Dm().SearchTable;
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
      if (type.empty() || table.FieldByName("Account_Type").AsString() == type) ++n;
    table.Close();
    return n;
  }
};

TEST_F(MainWindowTest, TheModelStaysSoundThroughEveryChange) {
  QAbstractItemModelTester tester(Main().GridModel,
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  Add("b", "Web Site");
  Add("a", "FTP Server");
  Add("c", "Web Site");
  Main().cbSortOrder->setCurrentText("Account Type");
  EXPECT_EQ(Dm().Accounts.IndexName(), "Account Type");
  EXPECT_EQ(Main().GridModel->index(0, 2).data().toString().toStdString(), "a");
  Main().cbAccountType->setCurrentText("Web Site");
  EXPECT_EQ(Main().GridModel->rowCount(), 2);
  Main().cbAccountType->setCurrentIndex(0);
  EXPECT_EQ(Main().GridModel->rowCount(), 3);
  // Edit, then Update Field with the filter on: the edited record and the
  // updated ones leave the filtered rows.
  Dm().Accounts.First();
  AnswerRecord("a2", "pw", "Web Site");
  Main().actnEditRecord->trigger();
  EXPECT_EQ(Main().GridModel->rowCount(), 3);
  Main().cbAccountType->setCurrentText("Web Site");
  EXPECT_EQ(Main().GridModel->rowCount(), 3);
  modal_.Add([](QDialog& d) {
    auto& dialog = dynamic_cast<TReplaceDlg&>(d);
    dialog.cbFieldName->setCurrentText("Account Type");
    dialog.cbCurrentValue->setEditText("Web Site");
    dialog.cbNewValue->setEditText("Email");
    dialog.chkRespectFilter->setChecked(true);
    dialog.btnUpdate->click();
  });
  Main().actnUpdateField->trigger();
  EXPECT_EQ(Main().GridModel->rowCount(), 0);
  Main().cbAccountType->setCurrentIndex(0);
  EXPECT_EQ(Main().GridModel->rowCount(), 3);
  // With no row selected, Delete asks about the current record and deletes it.
  Main().Grid->clearSelection();
  const std::string current = Dm().Accounts.FieldByName("Account_Name").AsString();
  messages_.Add(mrYes);
  Main().actnDeleteRecord->trigger();
  EXPECT_EQ(messages_.Requests().back().content,
            "Are you sure you want to delete \"" + current + "?\"");
  EXPECT_EQ(Main().GridModel->rowCount(), 2);
  EXPECT_FALSE(Dm().Accounts.Locate("Account_Name", Variant(current), {}));
  Main().actnCloseFile->trigger();
  EXPECT_EQ(Main().GridModel->rowCount(), 0);
  EXPECT_EQ(Main().GridModel->columnCount(), 0);
}

TEST_F(MainWindowTest, SideBarFiltersCompareWholeValues) {
  for (auto [name, type] : std::initializer_list<std::pair<const char*, const char*>>{
           {"one", "Web"}, {"two", "Web Site"}, {"three", "O'Brien \"x\""}, {"four", "Web*"},
           {"five", "Web Site"}})
    Add(name, type);
  Main().RefreshFilterCombos();
  for (const char* type : {"Web", "Web Site", "O'Brien \"x\"", "Web*"}) {
    SCOPED_TRACE(type);
    const int index = Main().cbAccountType->findText(type);
    ASSERT_GT(index, 0);
    Main().cbAccountType->setCurrentIndex(index);
    EXPECT_EQ(Main().GridModel->rowCount(), Count(type));
    EXPECT_EQ(Dm().Accounts.RecordCount(), Count(type));
  }
  // Both lists at once, then Show All.
  Main().cbAccountType->setCurrentText("Web Site");
  Main().cbCategory->setCurrentText("Default");
  EXPECT_EQ(Main().GridModel->rowCount(), 0);
  Main().cbCategory->setCurrentIndex(0);
  Main().cbAccountType->setCurrentIndex(0);
  EXPECT_EQ(Main().GridModel->rowCount(), Count(""));
}

TEST_F(MainWindowTest, QuickFindMovesToTheNextMatchingName) {
  for (const char* name : {"alpha", "beta", "Bravo", "charlie"}) Add(name, "Web Site");
  Dm().Accounts.First();
  Main().edQuickFind->setText("b");  // typing: the current record first, then onwards
  EXPECT_EQ(Current(), "beta");
  Main().actnQuickFindNext->trigger();
  EXPECT_EQ(Current(), "Bravo");
  Main().actnQuickFindNext->trigger();  // no wrap from the buttons
  EXPECT_EQ(Current(), "Bravo");
  EXPECT_EQ(messages_.Requests().back().text, "No more matches for \"b\" found.");
  Main().actnQuickFindPrevious->trigger();
  EXPECT_EQ(Current(), "beta");
  Dm().Accounts.Last();
  Main().edQuickFind->setText("a");  // typing wraps
  EXPECT_EQ(Current(), "alpha");
  Main().actnClearQuickFind->trigger();
  EXPECT_TRUE(Main().edQuickFind->text().isEmpty());
  EXPECT_EQ(Current(), "alpha");
}

TEST_F(MainWindowTest, TheGridAndTheCursorFollowEachOther) {
  for (const char* name : {"a", "b", "c"}) Add(name, "Web Site");
  QTableView& grid = *Main().Grid;
  grid.setCurrentIndex(Main().GridModel->index(2, 2));
  EXPECT_EQ(Current(), "c");
  EXPECT_EQ(Main().DetailDisplay->item(0, 1)->text().toStdString(), "c");
  Dm().Accounts.First();
  EXPECT_EQ(grid.currentIndex().row(), 0);
  EXPECT_EQ(Main().DetailDisplay->item(0, 1)->text().toStdString(), "a");
  // Painting every row does not move the cursor.
  for (int row = 0; row < 3; ++row) Main().GridModel->index(row, 2).data();
  EXPECT_EQ(Current(), "a");
}

TEST_F(MainWindowTest, ActionsFollowTheState) {
  EXPECT_TRUE(Main().actnAddRecord->isEnabled());
  EXPECT_FALSE(Main().actnEditRecord->isEnabled());
  EXPECT_FALSE(Main().actnDeleteRecord->isEnabled());
  EXPECT_FALSE(Main().actnLaunchURL->isEnabled());
  Add("a", "Web Site");
  Main().UpdateActions();
  EXPECT_TRUE(Main().actnEditRecord->isEnabled());
  EXPECT_TRUE(Main().actnDeleteRecord->isEnabled());
  EXPECT_TRUE(Main().actnCopyPassword->isEnabled());
  EXPECT_FALSE(Main().actnCopyNotes->isEnabled());  // null notes
  EXPECT_TRUE(Main().actnLaunchURL->isEnabled());   // https://
  EXPECT_TRUE(TMain::IsUrl(" HTTP://x"));
  EXPECT_TRUE(TMain::IsUrl("www.x.com"));
  EXPECT_FALSE(TMain::IsUrl("mailto:x@y"));
  // Filtered to none.
  Main().cbAccountType->setCurrentText("FTP Server");
  Main().UpdateActions();
  EXPECT_FALSE(Main().actnEditRecord->isEnabled());
  EXPECT_FALSE(Main().actnCopyPassword->isEnabled());
  EXPECT_TRUE(Main().actnAddRecord->isEnabled());
  Main().actnCloseFile->trigger();
  Main().UpdateActions();
  EXPECT_FALSE(Main().actnAddRecord->isEnabled());
  EXPECT_FALSE(Main().actnCloseFile->isEnabled());
}

TEST_F(MainWindowTest, ClosingTheWindowKeepsWhatWasPosted) {
  Add("kept", "Web Site");
  const std::string file = CurrentFile;
  Main().close();  // as SIGTERM and Exit do
  program_.reset();
  ShutDownTableEngine();
  Start();
  ASSERT_TRUE(Dm().OpenUserFile(file, "pw", false, nullptr));
  Dm().Accounts.First();
  EXPECT_EQ(Current(), "kept");
  // The grid layout was saved with the file's closing.
  EXPECT_NE(Bytes(Config() + "Grid Settings.ini").find("Column3=Account_Name"), std::string::npos);
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

TEST_F(MainWindowTest, ColumnLayoutSurvivesCloseAndReopen) {
  Add("a", "Web Site");
  QHeaderView& header = *Main().Grid->horizontalHeader();
  header.moveSection(2, 0);  // Account Name first
  Main().Grid->setColumnWidth(2, 222);
  modal_.Add([](QDialog& d) {
    auto* list = d.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->item(0)->text().toStdString(), "Account Name");
    list->item(1)->setCheckState(Qt::Unchecked);  // Category
    d.done(mrOk);
  });
  Main().actnVisibleGridColumns->trigger();
  EXPECT_TRUE(Main().Grid->isColumnHidden(0));
  {
    TMainGridLayout layout(*Main().Grid, *Main().GridModel);
    layout.SetColor(0x00E0FFFF);        // light yellow, as the layout stores it: $00BBGGRR
    layout.SetStripeColor(0x00F0E0D0);  // light blue
  }
  const std::string file = CurrentFile;
  Main().actnCloseFile->trigger();
  // A new run of the program.
  program_.reset();
  ShutDownTableEngine();
  Start();
  AnswerOpenFile("pw", file);
  Main().OpenUserFile(file);
  ASSERT_TRUE(Dm().Accounts.Active());
  EXPECT_EQ(Main().Grid->horizontalHeader()->logicalIndex(0), 2);
  EXPECT_EQ(Main().Grid->columnWidth(2), 222);
  EXPECT_TRUE(Main().Grid->isColumnHidden(0));
  EXPECT_TRUE(Main().Grid->isColumnHidden(6));  // Notes stays hidden
  EXPECT_FALSE(Main().Grid->isColumnHidden(1));
  const QPalette palette = Main().Grid->palette();
  EXPECT_EQ(palette.color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
  EXPECT_EQ(palette.color(QPalette::AlternateBase), QColor(0xD0, 0xE0, 0xF0));
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// Over a file with one damaged page of account records, the grid shows
// every record it can read and empty cells for the others, and says so
// once, whatever the number of paints.
TEST_F(MainWindowTest, ADamagedRecordPageEmptiesItsRowsAndIsReportedOnce) {
  constexpr int kRecords = 400;  // several record pages
  ReopenWithADamagedRecordPage(kRecords);
  if (HasFatalFailure()) return;
  const size_t said = messages_.Requests().size();
  TAccountsModel& model = *Main().GridModel;
  ASSERT_EQ(model.rowCount(), kRecords);
  QTableView& grid = *Main().Grid;
  grid.resize(1000, 600);
  std::set<std::string> names;
  int empty_rows = 0;
  for (int pass = 0; pass < 2; ++pass) {
    names.clear();
    empty_rows = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
      const std::string name = model.index(row, 2).data().toString().toStdString();
      if (name.empty()) {
        ++empty_rows;
        for (int column = 0; column < model.columnCount(); ++column)
          EXPECT_TRUE(model.index(row, column).data().toString().isEmpty()) << row << "," << column;
        continue;
      }
      EXPECT_EQ(name.rfind("acct", 0), 0u) << name;
      EXPECT_TRUE(names.insert(name).second) << name;
      EXPECT_EQ(model.index(row, 1).data().toString().toStdString(), "Web Site");
    }
    // Real paints of the top and the bottom, and their posted events.
    grid.scrollToTop();
    grid.viewport()->grab();
    grid.scrollToBottom();
    grid.viewport()->grab();
    QCoreApplication::processEvents();
  }
  EXPECT_GT(empty_rows, 0);
  EXPECT_LT(empty_rows, kRecords / 2);
  EXPECT_EQ(static_cast<int>(names.size()) + empty_rows, kRecords);
  ASSERT_EQ(messages_.Requests().size(), said + 1);
  const TMessageRequest& message = messages_.Requests().back();
  EXPECT_NE(message.text.find("cannot be read"), std::string::npos) << message.text;
  EXPECT_NE(message.text.find("Repair File"), std::string::npos) << message.text;
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// A damaged BLOB directory: the file is said to be damaged once, at the
// open, and nothing of it is shown; the grid's rows and the details' memos
// are not read first, each with an error of its own.
TEST_F(MainWindowTest, ADamagedBLOBDirectoryIsSaidOnceAtTheOpen) {
  AnswerRecord("a", "pw", "Web Site", "notes here");
  Main().actnAddRecord->trigger();
  const std::string file = CurrentFile;
  Main().CloseUserFile();
  FlipByte(file, DamageOffset(file, Damage::BLOBDirectory));
  const size_t said = messages_.Requests().size();
  AnswerOpenFile("pw", file);
  Main().OpenUserFile(file);
  Main().Grid->viewport()->grab();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Dm().Accounts.Active());
  EXPECT_EQ(Main().GridModel->rowCount(), 0);
  ASSERT_EQ(messages_.Requests().size(), said + 1);
  const std::string& text = messages_.Requests().back().text;
  EXPECT_NE(text.find("is damaged and cannot be opened"), std::string::npos) << text;
}

// The grid reads a row's record once for all its cells, a memo only when
// its cell is asked for, and never shows a text the record no longer has.
TEST_F(MainWindowTest, TheGridReadsEachRowOnceAndFollowsChanges) {
  AnswerRecord("a", "pw", "Web Site", "first line\nsecond");
  Main().actnAddRecord->trigger();
  Add("b", "FTP Server");
  TAccountsModel& model = *Main().GridModel;
  const int notes = 6;
  ASSERT_EQ(model.FieldNameAt(notes), "Notes");
  ASSERT_TRUE(Main().Grid->isColumnHidden(notes));
  auto text = [&](int row, int column) { return model.index(row, column).data().toString().toStdString(); };
  const long before = model.Reads();
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < model.columnCount(); ++column)
      if (column != notes) text(row, column);
  EXPECT_EQ(model.Reads() - before, 2);
  // Back to the first row: its record, then its hidden memo once.
  EXPECT_EQ(text(0, notes), "first line");
  EXPECT_EQ(model.Reads() - before, 4);
  EXPECT_EQ(text(0, notes), "first line");
  EXPECT_EQ(text(0, 2), "a");
  EXPECT_EQ(model.Reads() - before, 4);
  // A change the model was not told of: the row read last is read again.
  TAppTable& accounts = Dm().Accounts;
  accounts.First();
  accounts.Edit();
  accounts.FieldByName("Login_ID").SetAsString("changed");
  accounts.FieldByName("Notes").SetAsString("new notes");
  accounts.Post();
  EXPECT_EQ(text(0, 3), "changed");
  EXPECT_EQ(text(0, notes), "new notes");
  // Masks apply at once.
  Dm().SetSetting("MaskLoginID", "1");
  Main().ApplyViewSettings(true);
  EXPECT_EQ(text(0, 3), "*******");
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// A system colour in a stored layout (clWindow, clBtnFace) brings back the
// grid's default colour, whatever colour it had before.
TEST_F(MainWindowTest, ASystemColourRestoresTheGridsDefault) {
  QTableView& grid = *Main().Grid;
  const QPalette defaults = QApplication::palette(&grid);
  TMainGridLayout layout(grid, *Main().GridModel);
  for (TColor system : {clWindow, clBtnFace}) {
    SCOPED_TRACE(system);
    layout.SetColor(0x00E0FFFF);
    layout.SetStripeColor(0x00F0E0D0);
    ASSERT_NE(grid.palette().color(QPalette::Base), defaults.color(QPalette::Base));
    layout.SetColor(system);
    layout.SetStripeColor(system);
    EXPECT_EQ(grid.palette().color(QPalette::Base), defaults.color(QPalette::Base));
    EXPECT_EQ(grid.palette().color(QPalette::AlternateBase), defaults.color(QPalette::AlternateBase));
    EXPECT_EQ(layout.Color(), clWindow);
  }
}

}  // namespace
}  // namespace vl
