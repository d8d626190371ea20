// What a person sees of the main window: its placement across a restart,
// the Delete key, the menu's captions, titles, dialog widths against their
// text, the design geometry scaled to the font, and the grid's columns
// staying in view.
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "app/accounts_model.h"
#include "app/file_maintenance.h"
#include "app/tests/program_fixture.h"
#include "app/window_placement.h"
#include "lib/text_file.h"
#include "lib/ui/design_scale.h"
#include "lib/ui/dialog_width.h"
#include "lib/ui/form_placement.h"

namespace vl {
namespace {

class MainWindowViewTest : public ProgramTest {
 protected:
  // A new run of the program whose window can be smaller than the test
  // screen (800 x 600), shown.
  void StartShown() {
    program_.reset();
    ShutDownTableEngine();
    Start();
    Main().setMinimumSize(100, 100);
    Main().show();
  }
  void ExitProgram() {
    Main().Exit();
    program_.reset();
    ShutDownTableEngine();
  }
  void WritePlacement(const std::string& norm_pos, int show_cmd = kShowNormal) {
    ReplaceFileContents(Config() + "Form Settings.ini",
                        "[Main]\r\nShowCmd=" + std::to_string(show_cmd) +
                            "\r\nNormPos=" + norm_pos + "\r\n");
  }
  QRect Available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(MainWindowViewTest, ThePlacementComesBackAfterARestart) {
  StartShown();
  Main().setGeometry(40, 50, 500, 400);
  ExitProgram();
  StartShown();
  EXPECT_EQ(Main().geometry(), QRect(40, 50, 500, 400));
  EXPECT_FALSE(Main().isMaximized());

  Main().showMaximized();
  ExitProgram();
  StartShown();
  EXPECT_TRUE(Main().isMaximized());
  Main().showNormal();
  EXPECT_EQ(Main().normalGeometry(), QRect(40, 50, 500, 400));
  ExitProgram();
}

TEST_F(MainWindowViewTest, APlacementIsFittedToTheScreensPresent) {
  Start();  // makes the settings folder
  const QRect screen = Available();
  struct Case {
    const char* what;
    std::string norm_pos;
    QRect expected;
  };
  const Case cases[] = {
      // The default placement: centred, and as wide as the grid's leading
      // columns need, which the test screen does not have.
      {"off every screen: centred", "5000,5000,5500,5400",
       QRect(screen.left(), screen.top() + (screen.height() - 400) / 2, screen.width(), 400)},
      {"partly off: moved inside", "600,500,1100,900",
       QRect(screen.right() + 1 - 500, screen.bottom() + 1 - 400, 500, 400)},
      {"larger than the screen: shrunk", "-50,-50,2000,2000", screen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritePlacement(c.norm_pos);
    program_.reset();
    ShutDownTableEngine();
    Start();
    Main().setMinimumSize(100, 100);
    Main().resize(500, 400);
    Main().show();
    if (c.expected == screen)  // where the platform puts a screen-sized window is its own
      EXPECT_EQ(Main().size(), screen.size());
    else
      EXPECT_EQ(Main().geometry(), c.expected);
  }
}

TEST(WindowPlacementFit, OntoTheScreenItOverlapsMost) {
  const std::vector<TScreenArea> screens = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  TWindowPlacement p;
  p.left = 1800, p.top = 100, p.right = 2400, p.bottom = 500;  // mostly on the second
  ASSERT_TRUE(FitPlacementToScreens(p, screens));
  EXPECT_EQ(std::tie(p.left, p.top, p.right, p.bottom), std::tuple(1920, 100, 2520, 500));
  TWindowPlacement off;
  off.left = -900, off.top = 0, off.right = -100, off.bottom = 400;
  const TWindowPlacement before = off;
  EXPECT_FALSE(FitPlacementToScreens(off, screens));
  EXPECT_EQ(off, before);
  EXPECT_FALSE(FitPlacementToScreens(p, {}));
}

class MainWindowFileTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    NewFile("My Accounts");
  }
  void Add(const std::string& name) {
    AnswerRecord(name, "pw");
    Main().actnAddRecord->trigger();
  }
};

TEST_F(MainWindowFileTest, TheDeleteKeyInTheGridDeletes) {
  Add("a");
  Add("b");
  Main().Grid->setFocus();
  messages_.Add(mrYes);
  QTest::keyClick(Main().Grid, Qt::Key_Delete);
  ASSERT_EQ(messages_.Requests().size(), 1u);
  EXPECT_EQ(messages_.Requests().back().text, "Delete Record");
  EXPECT_EQ(Dm().Accounts.RecordCount(), 1);
  // With a modifier, or while deleting is disabled, the key does nothing.
  QTest::keyClick(Main().Grid, Qt::Key_Delete, Qt::ShiftModifier);
  Main().QuickFindBusy = true;
  QTest::keyClick(Main().Grid, Qt::Key_Delete);
  Main().QuickFindBusy = false;
  EXPECT_EQ(messages_.Requests().size(), 1u);
  EXPECT_EQ(Dm().Accounts.RecordCount(), 1);
  // The quick-find edit keeps its own Delete key.
  Main().edQuickFind->setText("xy");
  Main().edQuickFind->setCursorPosition(0);
  QTest::keyClick(Main().edQuickFind, Qt::Key_Delete);
  EXPECT_EQ(Main().edQuickFind->text(), "y");
  EXPECT_EQ(messages_.Requests().size(), 1u);
}

TEST_F(MainWindowFileTest, MenuCaptionsAndTitles) {
  QMenu* edit = nullptr;
  for (QAction* a : Main().menuBar()->actions())
    if (a->text() == "&Edit") edit = a->menu();
  ASSERT_NE(edit, nullptr);
  QStringList captions;
  for (QAction* a : edit->actions()) captions << a->text();
  EXPECT_EQ(captions, QStringList({"Add Record...", "Edit Record...", "Delete"}));
  EXPECT_EQ(Main().actnDeleteRecord->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(Main().actnAddRecord->iconText(), "Add");  // the tool bar's
  EXPECT_EQ(Main().actnEditRecord->iconText(), "Edit");

  // The caption is the window's whole title; Qt adds nothing to it, since
  // the program sets no application display name.
  EXPECT_EQ(Main().windowTitle(), "Vaultledger - [My Accounts]");
  modal_.Add([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Vaultledger - Open File");
    d.done(mrCancel);
  });
  Main().actnOpenFile->trigger();
}

// Each dialog is at least as wide as its title needs (message boxes:
// lib/ui/tests/dialog_width_test.cpp).
TEST_F(MainWindowFileTest, DialogsAreAsWideAsTheirTitles) {
  Add("a");
  std::vector<std::string> titles;
  auto check = [&](QDialog& d) {
    titles.push_back(d.windowTitle().toStdString());
    EXPECT_GE(d.width(), TitleWidth(d, d.windowTitle())) << d.windowTitle().toStdString();
    d.done(mrCancel);
  };
  for (int i = 0; i < 3; ++i) modal_.Add(check);
  Main().actnVisibleGridColumns->trigger();
  Main().actnEditLookupLists->trigger();
  std::string password = "pw";
  Main().AskCurrentPassword(password);
  EXPECT_EQ(titles, (std::vector<std::string>{"Visible Grid Columns", "Edit Field Lookups",
                                              "Current Password"}));
  // A title far wider than the dialog's contents.
  QDialog dialog(&Main());
  dialog.setWindowTitle("A title much wider than the one button of this dialog needs");
  modal_.Add(check);
  ShowFormCentred(&Main(), dialog, true);
}

// The Change Password dialog belongs to the main window: it stays over it.
TEST_F(MainWindowFileTest, ThePasswordDialogsStayOverTheMainWindow) {
  int asked = 0;
  modal_.Add([&](QDialog& d) {
    ++asked;
    EXPECT_EQ(d.parentWidget(), &Main());
    EXPECT_TRUE(d.windowFlags() & Qt::Dialog);
    d.done(mrCancel);
  });
  std::string password;
  EXPECT_FALSE(Main().AskNewPassword(password));
  EXPECT_EQ(asked, 1);
}

TEST_F(MainWindowFileTest, TheDesignGeometryIsScaledToTheFont) {
  const QFont font = Main().font();
  const double scale = DesignScale(font);
  EXPECT_GE(scale, 1.0);
  EXPECT_EQ(Main().minimumWidth(), Scaled(800, font));
  EXPECT_EQ(Main().panSide->width(), Scaled(221, font));
  // Design widths round-trip through the grid.
  for (int w : {1, 79, 80, 150, 222, 999}) EXPECT_EQ(Unscaled(Scaled(w, font), font), w) << w;
  // A date is not cut in its column.
  Add("a");
  const int date_column = Dm().Accounts.FieldByName("Last_Edit_Date").Index();
  const QString date =
      Main().GridModel->data(Main().GridModel->index(0, date_column), Qt::DisplayRole).toString();
  ASSERT_FALSE(date.isEmpty());
  EXPECT_LE(QFontMetrics(Main().Grid->font()).horizontalAdvance(date) + 8,
            Main().Grid->columnWidth(date_column))
      << date.toStdString();
}

TEST_F(MainWindowFileTest, SortAndFilterKeepTheColumnsInView) {
  for (const char* name : {"a", "b", "c"}) Add(name);
  Main().show();
  Main().resize(Main().minimumSize());
  Main().Grid->setColumnWidth(0, 600);  // wide enough to scroll
  QScrollBar* bar = Main().Grid->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  const int scrolled = bar->value();
  Main().cbSortOrder->setCurrentIndex(Main().cbSortOrder->count() - 1);
  EXPECT_EQ(bar->value(), scrolled);
  Main().cbAccountType->setCurrentIndex(1);
  EXPECT_EQ(bar->value(), scrolled);
  Main().cbAccountType->setCurrentIndex(0);
  EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(MainWindowFileTest, ClickingAColumnsNameTogglesIt) {
  modal_.Add([](QDialog& d) {
    auto* list = d.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    d.show();
    QListWidgetItem* item = list->item(0);
    const Qt::CheckState before = item->checkState();
    // The text lies right of the check box.
    const QRect rect = list->visualItemRect(item);
    const QPoint text(rect.left() + rect.width() / 2, rect.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, text);
    EXPECT_NE(item->checkState(), before);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, text);
    EXPECT_EQ(item->checkState(), before);
    d.done(mrCancel);
  });
  Main().actnVisibleGridColumns->trigger();
}

// Leaving the details by the keyboard gives the focus back to the grid.
TEST_F(MainWindowFileTest, LeavingTheDetailsFocusesTheGrid) {
  Add("a");
  Main().show();
  QApplication::setActiveWindow(&Main());
  Main().DetailDisplay->setFocus(Qt::OtherFocusReason);
  Main().DetailDisplay->setCurrentCell(7, 1);
  Main().edQuickFind->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Main().DetailDisplay->selectedItems().isEmpty());
  EXPECT_TRUE(Main().Grid->hasFocus());
  // The URL's hint shows it whole.
  EXPECT_EQ(Main().DetailDisplay->item(7, 1)->toolTip(), "Click to open https://example.test");
}

}  // namespace
}  // namespace vl
