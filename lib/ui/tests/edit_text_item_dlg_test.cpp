/*
 * Checks the one-line text prompt, both through EditTextItem, which runs it modally and changes
 * the caller's string only on OK, and as a bare dialog. NextModalAnswers takes the place of the
 * user: each queued function receives the running dialog, so it must be queued before the call.
 */
#include "lib/ui/edit_text_item_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "lib/ui/modal_run.h"

namespace vl {
namespace {

TEST(EditTextItemTest, OkGivesTheTrimmedTextAndShowsCaptionPromptAndLimit) {
  QWidget owner;
  NextModalAnswers answers;
  std::string caption, prompt, shown_text, selected;
  int max_length = 0;
  bool focused = false;
  answers.Add([&](QDialog& dialog) {
    // The cast is unchecked and relies on EditTextItem running a TEditTextItemDlg. What the dialog
    // shows is copied into locals, since it is reachable here only during the run.
    auto& dlg = static_cast<TEditTextItemDlg&>(dialog);
    caption = dlg.windowTitle().toStdString();
    prompt = dlg.PromptLabel->text().toStdString();
    shown_text = dlg.edText->text().toStdString();
    selected = dlg.edText->selectedText().toStdString();
    focused = dlg.focusWidget() == dlg.edText;
    max_length = dlg.edText->maxLength();
    // Blanks and a tab around the text, all of which must be gone from the result.
    dlg.edText->setText("  New item\t ");
    dlg.btnOK->click();
  });
  std::string text = "Old item";
  EXPECT_TRUE(EditTextItem(&owner, text, 30, "Item Text:", "Edit Item"));
  EXPECT_EQ(text, "New item");
  EXPECT_EQ(caption, "Edit Item");
  EXPECT_EQ(prompt, "Item Text:");
  EXPECT_EQ(shown_text, "Old item");
  EXPECT_EQ(selected, "Old item");  // the first showing selects all of it
  EXPECT_TRUE(focused);
  EXPECT_EQ(max_length, 30);
}

TEST(EditTextItemTest, CancelOrClosingKeepsTheText) {
  NextModalAnswers answers;
  answers.Add([](QDialog& dialog) {
    auto& dlg = static_cast<TEditTextItemDlg&>(dialog);
    dlg.edText->setText("changed");
    dlg.btnCancel->click();
  });
  // This answer presses no button, so the dialog is still open when the function returns; the run
  // then ends as a cancel and the typed "x" is dropped.
  answers.Add([](QDialog& dialog) { static_cast<TEditTextItemDlg&>(dialog).edText->setText("x"); });
  std::string text = "kept";
  EXPECT_FALSE(EditTextItem(nullptr, text, 0, "Item Text:", "Add Item"));
  EXPECT_FALSE(EditTextItem(nullptr, text, 0, "Item Text:", "Add Item"));
  EXPECT_EQ(text, "kept");
}

TEST(EditTextItemTest, NoLimitUnlessAboveZero) {
  NextModalAnswers answers;
  int max_length = 0;
  answers.Add([&](QDialog& dialog) {
    max_length = static_cast<TEditTextItemDlg&>(dialog).edText->maxLength();
    dialog.accept();
  });
  // Longer than QLineEdit's default limit of 32767 characters, which would otherwise cut the text
  // as soon as it is set.
  std::string text = std::string(40000, 'a');
  EXPECT_TRUE(EditTextItem(nullptr, text, -5, "p", "c"));
  EXPECT_GT(max_length, 40000);
  EXPECT_EQ(text.size(), 40000u);  // not cut to the toolkit's default limit
}

TEST(EditTextItemDlgTest, Captions) {
  // Built without EditTextItem, so these are the dialog's own captions before a caller's replace
  // them.
  TEditTextItemDlg dialog;
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Edit Item");
  EXPECT_EQ(dialog.PromptLabel->text().toStdString(), "Item Text");
  EXPECT_EQ(dialog.btnOK->text().toStdString(), "OK");
  EXPECT_EQ(dialog.btnCancel->text().toStdString(), "Cancel");
  EXPECT_TRUE(dialog.btnOK->isDefault());
}

}  // namespace
}  // namespace vl
