/*
 * Drives the dialog through its modal run. The first three tests queue a callback with
 * NextModalAnswers; it receives the dialog, reads the radio group and clicks the real buttons.
 * Afterwards the test checks what SelectTextCompareMethod returned and what it left in its
 * argument. The last test builds the dialog without running it and checks its captions and default
 * button.
 */
#include "lib/ui/text_compare_method_dlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "lib/ui/modal_run.h"

namespace vl {
namespace {

using M = TTextCompareMethod;

// The items in the order shown and the methods they stand for.
const std::pair<const char*, M> kItems[] = {
    {"Contains Text", M::tcmContainsText}, {"Contains Word", M::tcmContainsWord},
    {"Starts with Text", M::tcmStartsWith}, {"Ends with Text", M::tcmEndsWith},
    {"Exact Match", M::tcmExactMatch},
};

TEST(SelectTextCompareMethodTest, EachItemShowsAndChoosesItsMethod) {
  for (int item = 0; item < 5; ++item) {
    NextModalAnswers answers;
    // Neither an item id (0..4) nor the -1 that checkedId() gives for no selection, so a callback
    // that never ran cannot pass for either.
    int checked_first = -2;
    std::string caption;
    answers.Add([&](QDialog& dialog) {
      auto& dlg = static_cast<TTextCompareMethodDlg&>(dialog);
      checked_first = dlg.rgMethodItems->checkedId();
      caption = dlg.rgMethodItems->button(item)->text().toStdString();
      dlg.rgMethodItems->button(item)->click();
      dlg.btnOK->click();
    });
    // Starting from the method of another item shows that item checked.
    M method = kItems[(item + 1) % 5].second;
    EXPECT_TRUE(SelectTextCompareMethod(method));
    // For item 4 the start is (4 + 1) % 5 = 0, "Contains Text"; the offset makes every click a
    // real change of selection.
    EXPECT_EQ(checked_first, (item + 1) % 5);
    EXPECT_EQ(caption, kItems[item].first);
    EXPECT_EQ(method, kItems[item].second) << kItems[item].first;
  }
}

TEST(SelectTextCompareMethodTest, CancelKeepsTheMethod) {
  NextModalAnswers answers;
  answers.Add([](QDialog& dialog) {
    auto& dlg = static_cast<TTextCompareMethodDlg&>(dialog);
    // Moves the selection away from "Starts with Text" first, so that an unchanged method proves
    // the cancel and not merely an untouched dialog.
    dlg.rgMethodItems->button(4)->click();
    dlg.btnCancel->click();
  });
  M method = M::tcmStartsWith;
  EXPECT_FALSE(SelectTextCompareMethod(method));
  EXPECT_EQ(method, M::tcmStartsWith);
}

TEST(SelectTextCompareMethodTest, AMethodWithoutAnItemShowsNoneAndStaysWhenNoneIsChosen) {
  NextModalAnswers answers;
  int checked = -2;
  answers.Add([&](QDialog& dialog) {
    auto& dlg = static_cast<TTextCompareMethodDlg&>(dialog);
    checked = dlg.rgMethodItems->checkedId();
    dlg.btnOK->click();
  });
  M method = M::tcmRegExpr;
  EXPECT_TRUE(SelectTextCompareMethod(method));
  EXPECT_EQ(checked, -1);
  EXPECT_EQ(method, M::tcmRegExpr);
}

TEST(TextCompareMethodDlgTest, Captions) {
  TTextCompareMethodDlg dialog;
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Select Method");
  EXPECT_EQ(dialog.rgMethod->title().toStdString(), "Text Compare Method");
  EXPECT_EQ(dialog.btnOK->text().toStdString(), "OK");
  EXPECT_TRUE(dialog.btnOK->isDefault());
  EXPECT_EQ(dialog.btnCancel->text().toStdString(), "Cancel");
}

}  // namespace
}  // namespace vl
