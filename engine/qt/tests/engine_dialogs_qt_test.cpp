/*
 * Checks the progress gauge, the password dialog and the index-building window, partly as bare
 * widgets and partly through the engine's dialog interface. The fixture calls App before each test
 * body because Qt widgets need a living QApplication. Results are read back through the widgets'
 * accessors, or from grabbed pixels where the painting itself matters. The password request blocks
 * in a modal dialog, so its answer is queued before the request is made.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <memory>

#include "engine/engine_dialogs.h"
#include "engine/qt/build_index_form.h"
#include "engine/qt/gauge.h"
#include "engine/qt/pass_dialog.h"
#include "engine/qt/qt_engine_dialogs.h"

namespace vl {
namespace {

// QApplication keeps references to argc and argv for as long as it lives, so they are static like
// the application itself. The first call builds it and later tests share it.
QApplication& App() {
  static int argc = 1;
  static char name[] = "engine_dialogs_qt_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Finds the window through Qt's list of top-level widgets, since the engine interface does not
// hand out the form. Hidden forms are skipped, so a form that a test merely constructed is not
// mistaken for the shown one.
TFormBuildIndex* ShownBuildIndexForm() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* form = dynamic_cast<TFormBuildIndex*>(widget);
    if (form != nullptr && form->isVisible()) return form;
  }
  return nullptr;
}

class QtDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
};

TEST_F(QtDialogsTest, GaugeDefaultsAndSetters) {
  TQTGauge gauge;
  EXPECT_EQ(gauge.width(), 200);
  EXPECT_EQ(gauge.height(), 40);
  EXPECT_EQ(gauge.Min(), 1);
  EXPECT_EQ(gauge.Max(), 100);
  EXPECT_EQ(gauge.Progress(), 1);
  EXPECT_EQ(gauge.Caption(), "QTGauge");
  EXPECT_EQ(gauge.Color2(), QColor(Qt::yellow));
  EXPECT_EQ(gauge.Gradient().size(), QSize(200, 35));

  gauge.SetProgress(0);  // below Min: ignored, caption kept
  EXPECT_EQ(gauge.Progress(), 1);
  EXPECT_EQ(gauge.Caption(), "QTGauge");
  gauge.SetProgress(101);
  EXPECT_EQ(gauge.Progress(), 1);
  gauge.SetProgress(50);
  EXPECT_EQ(gauge.Caption(), "50/100");
  gauge.SetMax(40);  // lowers the progress; the caption waits for Autocaption
  EXPECT_EQ(gauge.Progress(), 40);
  EXPECT_EQ(gauge.Caption(), "50/100");
  gauge.SetAutocaption(true);
  EXPECT_EQ(gauge.Caption(), "40/40");
  gauge.SetMax(80);
  EXPECT_EQ(gauge.Caption(), "40/80");
  gauge.SetMax(1);  // not above Min
  EXPECT_EQ(gauge.Max(), 80);
  gauge.SetMin(80);  // not below Max
  EXPECT_EQ(gauge.Min(), 1);
  // Progress is 40 here, so raising Min to 60 pulls it up to 60.
  gauge.SetMin(60);
  EXPECT_EQ(gauge.Progress(), 60);
}

TEST_F(QtDialogsTest, GradientRunsFromColor1ToColor2) {
  QImage image(10, 35, QImage::Format_RGB32);
  TQTGauge::MakeGradient(QColor(0, 0, 0), QColor(255, 0, 255), image);
  // 256 bands over 35 rows: each row shows the last band that reaches it.
  EXPECT_EQ(image.pixelColor(5, 0), QColor(3, 0, 3));
  EXPECT_EQ(image.pixelColor(5, 34), QColor(252, 0, 252));
  EXPECT_LT(image.pixelColor(5, 10).red(), image.pixelColor(5, 25).red());
}

// Painted bars: a full gauge leaves no background rest; an empty one shows
// no bar. Pixels are read on row 3, above the caption.
TEST_F(QtDialogsTest, GaugePaintsBarAndRest) {
  TQTGauge gauge;
  gauge.SetBackcolor(Qt::red);
  gauge.SetColor1(Qt::green);
  gauge.SetColor2(Qt::green);
  gauge.SetProgress(100);
  QImage full = gauge.grab().toImage();
  EXPECT_EQ(full.pixelColor(3, 3), QColor(Qt::green));
  EXPECT_EQ(full.pixelColor(196, 3), QColor(Qt::green));
  EXPECT_EQ(full.pixelColor(0, 3), QColor(Qt::black));  // the frame

  // Progress equal to Min (1) counts as nothing done, so the fill width is 0 and not one step.
  gauge.SetProgress(1);
  QImage empty = gauge.grab().toImage();
  EXPECT_EQ(gauge.FillWidth(), 0);
  EXPECT_EQ(empty.pixelColor(3, 3), QColor(Qt::red));
  EXPECT_EQ(empty.pixelColor(196, 3), QColor(Qt::red));

  // With the range 0 to 100, progress 50 fills 98 pixels: x = 50 falls in the bar and x = 150 in
  // the rest.
  gauge.SetMin(0);
  gauge.SetProgress(50);
  EXPECT_EQ(gauge.FillWidth(), 98);
  QImage half = gauge.grab().toImage();
  EXPECT_EQ(half.pixelColor(50, 3), QColor(Qt::green));
  EXPECT_EQ(half.pixelColor(150, 3), QColor(Qt::red));
}

TEST_F(QtDialogsTest, PassDialogStoresOnOkOnly) {
  std::string password = "old";
  {
    TPassDialog dialog(password);
    EXPECT_EQ(dialog.windowTitle(), "Table authentication");
    EXPECT_EQ(dialog.size(), QSize(216, 118));
    EXPECT_EQ(dialog.Label1()->text(), "Password:");
    EXPECT_EQ(dialog.Pass()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.Pass()->geometry(), QRect(72, 32, 130, 21));
    EXPECT_TRUE(dialog.cbOk()->isDefault());
    dialog.Pass()->setText(QStringLiteral("typed"));
    // Cancel comes first, on the same dialog, to show that the typed text reaches the caller's
    // string only through OK. The clicks set the result without the dialog being run modally.
    dialog.cbCancel()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(password, "old");
    dialog.cbOk()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(password, "typed");
    // OK also empties the edit field, so the password does not linger in the widget.
    EXPECT_TRUE(dialog.Pass()->text().isEmpty());
  }
}

// The whole request through the engine's entry point, answered the way a
// user would: the modal dialog is found and filled once it is shown.
TEST_F(QtDialogsTest, TablePasswordThroughTheEngine) {
  TQtEngineDialogs dialogs;
  SetEngineDialogs(&dialogs);
  std::string password = "old";
  QString shown_name;
  auto answer = [&](bool ok) {
    // A zero timer fires only when an event loop runs, here the modal dialog's own, so it must be
    // queued before the blocking call. ok is captured by value because the parameter is gone by
    // the time the timer fires.
    QTimer::singleShot(0, [&, ok] {
      auto* dialog = dynamic_cast<TPassDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      shown_name = dialog->lbName()->text();
      // The two bytes C3 A4 are one character in UTF-8; the comparison after OK shows that the
      // password comes back in the same encoding.
      dialog->Pass()->setText(QString::fromUtf8("p\xC3\xA4ss"));
      (ok ? dialog->cbOk() : dialog->cbCancel())->click();
    });
  };
  answer(false);
  EXPECT_FALSE(ShowTablePasswordDialog(password, "\"Accounts\""));
  EXPECT_EQ(password, "old");
  EXPECT_EQ(shown_name, "\"Accounts\"");
  answer(true);
  EXPECT_TRUE(ShowTablePasswordDialog(password, "\"Accounts\""));
  EXPECT_EQ(password, "p\xC3\xA4ss");
  // The engine was given the address of a local object, so it is uninstalled before that object
  // goes out of scope.
  SetEngineDialogs(nullptr);
}

TEST_F(QtDialogsTest, BuildIndexWindow) {
  TFormBuildIndex form;
  EXPECT_EQ(form.isModal(), false);
  EXPECT_EQ(form.windowTitle(), "Building indexes...");
  EXPECT_EQ(form.size(), QSize(242, 76));
  EXPECT_EQ(form.lbTable()->geometry(), QRect(46, 13, 163, 13));
  EXPECT_EQ(form.Gauge()->geometry(), QRect(46, 49, 162, 27));
  EXPECT_EQ(form.Gauge()->Color2(), QColor(Qt::blue));

  TQtEngineDialogs dialogs;
  std::unique_ptr<TBuildIndexProgressWindow> window = dialogs.ShowBuildIndexProgress("Accounts", 0);
  ASSERT_NE(window, nullptr);
  TFormBuildIndex* shown = ShownBuildIndexForm();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->lbTable()->text(), "Accounts");
  EXPECT_EQ(shown->Gauge()->Caption(), "QTGauge");  // 0 is below the gauge's Min
  window->SetProgress(40);
  EXPECT_EQ(shown->Gauge()->Caption(), "40/100");
  dialogs.ProcessMessages();
  // The returned object owns the window: dropping it must take the form off the screen.
  window.reset();
  EXPECT_EQ(ShownBuildIndexForm(), nullptr);
}

}  // namespace
}  // namespace vl
