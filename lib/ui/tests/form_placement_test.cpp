/*
 * Checks where dialogs are placed, first through the plain arithmetic of CentredPosition and then
 * with real windows through ShowFormCentred. The fixture provides an owner window and a small
 * child dialog. Modal runs are answered by NextModalAnswers, whose functions see the dialog while
 * it is on screen.
 */
#include "lib/ui/form_placement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include "lib/ui/modal_result.h"
#include "lib/ui/modal_run.h"

namespace vl {
namespace {

TEST(CentredPositionTest, CentresOverTheOwnerAndKeepsTheWindowOnTheScreen) {
  const QRect screen(0, 0, 1024, 768);
  struct Case {
    const char* what;
    QRect owner;
    QSize dialog;
    QPoint expected;
  };
  // The first case gives 100 + (600 - 200) / 2 = 300 across. With a width of 101 over 100 the half
  // is -0.5, which truncates to 0 and gives 10, where rounding down would give 9. To the right of
  // the owner, 800 - 100 = 700 would end at 1100, so the dialog moves back to 1024 - 400 = 624.
  // When it is larger than the screen, the left and top edges win over the right and bottom ones.
  const Case cases[] = {
      {"centred", QRect(100, 100, 600, 400), QSize(200, 100), QPoint(300, 250)},
      {"halves truncate toward zero", QRect(10, 10, 100, 50), QSize(101, 51), QPoint(10, 10)},
      {"halves truncate toward zero, odd", QRect(10, 10, 100, 50), QSize(97, 47), QPoint(11, 11)},
      {"left of the screen", QRect(-300, 100, 200, 200), QSize(300, 100), QPoint(0, 150)},
      {"above the screen", QRect(100, -300, 200, 200), QSize(100, 300), QPoint(150, 0)},
      {"wider than the space right of the owner", QRect(800, 100, 200, 200), QSize(400, 100),
       QPoint(624, 150)},
      {"below the screen", QRect(100, 700, 200, 200), QSize(100, 300), QPoint(150, 468)},
      {"larger than the screen keeps its top left on it", QRect(0, 0, 1024, 768),
       QSize(1200, 900), QPoint(0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredPosition(c.owner, c.dialog, screen), c.expected) << c.what;
  }
  // A second screen to the right: its own edges count.
  EXPECT_EQ(CentredPosition(QRect(2900, 100, 200, 200), QSize(400, 100), QRect(1024, 0, 2048, 1152)),
            QPoint(2672, 150));
}

class ShowFormCentredTest : public ::testing::Test {
 protected:
  ShowFormCentredTest() {
    screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Offset from the corner of the available area, so the expected positions hold even where a
    // desktop panel shifts that corner.
    owner.setGeometry(screen.left() + 40, screen.top() + 30, 300, 200);
    dialog = new QDialog(&owner);
    dialog->resize(100, 60);
  }
  QRect screen;
  QWidget owner;
  QDialog* dialog;  // owned by owner
};

TEST_F(ShowFormCentredTest, ModalRunIsPlacedOverTheOwnerAndAnswersTheRunsResult) {
  NextModalAnswers answers;
  QPoint seen;
  answers.Add([&](QDialog& shown) {
    // Read during the run, because the dialog is hidden by the time ShowFormCentred returns.
    seen = shown.pos();
    EXPECT_TRUE(shown.isVisible());
    shown.done(mrOk);
  });
  EXPECT_EQ(ShowFormCentred(&owner, *dialog, true), mrOk);
  EXPECT_EQ(answers.Runs(), 1);
  // Owner at (40, 30), 300 x 200; the dialog 100 x 60 before it was shown.
  EXPECT_EQ(seen, screen.topLeft() + QPoint(140, 100));
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ShowFormCentredTest, ADialogLeftOpenIsRejectedAndNonModalShowsWithoutARun) {
  NextModalAnswers answers;
  EXPECT_EQ(ShowFormCentred(&owner, *dialog, true), mrNone);  // no answer: closed
  EXPECT_FALSE(dialog->isVisible());
  // A non-modal show returns at once, so there is no result to report. The run count stays at 1
  // and the dialog stays visible.
  EXPECT_EQ(ShowFormCentred(&owner, *dialog, false), mrNone);
  EXPECT_EQ(answers.Runs(), 1);
  EXPECT_TRUE(dialog->isVisible());
  dialog->hide();
}

TEST_F(ShowFormCentredTest, WithoutAnOwnerTheDialogIsCentredOnTheScreen) {
  QDialog lone;
  lone.resize(100, 60);
  NextModalAnswers answers;
  answers.Add([](QDialog& shown) { shown.accept(); });
  EXPECT_EQ(ShowFormCentred(nullptr, lone, true), mrOk);
  // Without an owner the available screen area takes its place, so centring uses the same
  // rectangle twice.
  EXPECT_EQ(lone.pos(), CentredPosition(screen, QSize(100, 60), screen));
}

}  // namespace
}  // namespace vl
