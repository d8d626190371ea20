/*
 * Checks that dialogs and message boxes come out wide enough for their title and text. Expected
 * widths are computed from the widget's own font metrics, not fixed in pixels, so the tests hold
 * whatever font the machine has.
 */
#include "lib/ui/dialog_width.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "lib/ui/form_placement.h"
#include "lib/ui/modal_result.h"
#include "lib/ui/modal_run.h"

namespace vl {
namespace {

TEST(DialogWidth, ATitleWiderThanTheContentsWidensTheDialog) {
  for (const char* title : {"Edit Field Lookups", "Visible Grid Columns", "Current Password",
                            "A title far wider than anything this small dialog holds"}) {
    SCOPED_TRACE(title);
    QDialog dialog;
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("OK", &dialog));
    int width = 0;
    NextModalAnswers answers;
    // The width is taken during the modal run, once the dialog has been sized and shown.
    answers.Add([&](QDialog& shown) {
      width = shown.width();
      shown.done(mrOk);
    });
    ShowFormCentred(nullptr, dialog, true);
    const QFontMetrics metrics(dialog.font());
    EXPECT_GE(width, TitleWidth(dialog, title));
    // The title needs more room than its bare text, so the result must be strictly larger.
    EXPECT_GT(TitleWidth(dialog, title), metrics.horizontalAdvance(title));
  }
}

TEST(DialogWidth, LongestLineIsMeasuredPerLine) {
  QWidget widget;
  const QFontMetrics metrics(widget.font());
  // The string is split at its line break and the widest piece of all counts, here "abcdef"; the
  // carriage return adds no width.
  EXPECT_EQ(LongestLineWidth(widget, {"ab\r\nabcdef", "abc"}), metrics.horizontalAdvance("abcdef"));
  EXPECT_EQ(LongestLineWidth(widget, {}), 0);
}

// A short question is not wrapped at the width Qt picks for message boxes.
TEST(DialogWidth, AMessageBoxShowsItsTextOnOneLine) {
  for (const char* content : {"Delete 3 selected records?",
                              "Are you sure you want to delete \"My bank account?\""}) {
    SCOPED_TRACE(content);
    QMessageBox box(QMessageBox::Question, "Vaultledger", "Delete Record",
                    QMessageBox::Yes | QMessageBox::No);
    box.setInformativeText(content);
    FitMessageBoxWidth(box);
    box.show();
    // The object name QMessageBox gives its informative label.
    auto* label = box.findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(label, nullptr);
    // At 4000 pixels the text surely fits on one line, so an equal height at the real width means
    // that nothing was wrapped.
    EXPECT_EQ(label->heightForWidth(label->width()), label->heightForWidth(4000));
    EXPECT_GE(box.width(), TitleWidth(box, "Vaultledger"));
  }
}

}  // namespace
}  // namespace vl
