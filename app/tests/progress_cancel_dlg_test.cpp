// The progress dialog on its own: what its handler does with the engine's
// figures and the Cancel button, and how it closes.
#include <cmath>
#include <limits>

#include <QKeyEvent>
#include <QScreen>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/progress_cancel_dlg.h"

namespace vl {
namespace {

TEST(ProgressCancelDlgTest, HandlerFollowsTheFiguresAndTheCancelButton) {
  TProgressCancelDlg dialog;
  dialog.show();
  struct Case {
    double percent;
    int gauge;
  };
  // Figures round to the nearest whole percent, so 49.4 gives 49 and 49.5 gives 50, and are held
  // to 0..100: -3 gives 0, 250 gives 100. NaN needs its own case because it fails every comparison
  // and converting it to int is undefined; it must give 0.
  const Case cases[] = {{0, 0}, {49.4, 49}, {49.5, 50}, {100, 100}, {-3, 0}, {250, 100},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    bool cancel = false;
    QuorDatabase1Progress(dialog, c.percent, cancel);
    EXPECT_EQ(dialog.Indicator->value(), c.gauge) << c.percent;
    EXPECT_FALSE(cancel);
  }
  // The click reaches the engine only through the next progress call, which sets its cancel
  // argument.
  dialog.bnCancel->click();
  bool cancel = false;
  QuorDatabase1Progress(dialog, 60, cancel);
  EXPECT_TRUE(cancel);
  // Showing again starts uncancelled.
  dialog.hide();
  // A Cancelled left over from the last run would stop the next one at its first report.
  dialog.show();
  EXPECT_FALSE(dialog.Cancelled);
}

TEST(ProgressCancelDlgTest, EscapeAndTheWindowsCloseCancelWithoutClosing) {
  TProgressCancelDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Operation progress");
  EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(dialog.lbCaption->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  dialog.show();
  // A plain QDialog hides on Escape; this one must stay up and only note the wish to cancel.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog.Cancelled);
  EXPECT_TRUE(dialog.isVisible());
  // Cleared by hand, so that the flag seen next can come only from close().
  dialog.Cancelled = false;
  EXPECT_FALSE(dialog.close());
  EXPECT_TRUE(dialog.Cancelled);
  EXPECT_TRUE(dialog.isVisible());
}

TEST(ProgressCancelDlgTest, ClosingShowsAFullGaugeForTheLingerTime) {
  TProgressCancelDlg dialog;
  dialog.show();
  // Starting at 30 proves that FormClose itself fills the gauge.
  dialog.Indicator->setValue(30);
  std::vector<int> waits;
  // These starting values fail the checks below if Linger is never called.
  int gauge_while_waiting = -1;
  bool visible_while_waiting = false;
  // Stands in for the real wait and looks at the dialog while FormClose is still running.
  dialog.Linger = [&](int ms) {
    waits.push_back(ms);
    gauge_while_waiting = dialog.Indicator->value();
    visible_while_waiting = dialog.isVisible();
  };
  dialog.FormClose();
  EXPECT_EQ(waits, std::vector<int>{500});
  EXPECT_EQ(gauge_while_waiting, 100);
  EXPECT_TRUE(visible_while_waiting);
  EXPECT_FALSE(dialog.isVisible());
}

TEST(ProgressCancelDlgTest, HasNoBorderIconsAndShowsALongCaptionWhole) {
  TProgressCancelDlg dialog;
  const Qt::WindowFlags flags = dialog.windowFlags();
  for (Qt::WindowType hint : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                              Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint})
    EXPECT_FALSE(flags.testFlag(hint)) << hint;
  // Qt honours the removal of single title bar buttons only with this hint set.
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  const QString caption =
      "Repairing user file \"My Very Long Personal Password File Name 2026.vltlgr\"";
  dialog.setWindowTitle(caption);
  dialog.show();
  // Bold is the wider measure, for title bars that draw their text bold.
  QFont bold = dialog.font();
  bold.setBold(true);
  EXPECT_GT(dialog.width(), QFontMetrics(bold).horizontalAdvance(caption));
  // Never wider than the screen, however long the caption.
  dialog.setWindowTitle(caption.repeated(20));
  EXPECT_LE(dialog.width(), dialog.screen()->availableGeometry().width());
}

}  // namespace
}  // namespace vl
