/*
 * Checks message boxes at two levels: the calls that take numbered button and icon kinds, and the
 * replaceable dialog seam beneath them. Tests that need no real box install a NextMessageAnswers,
 * which hands out queued button ids in order and records each request, so an answer must be queued
 * before the call that uses it. The last test installs none and drives a real QMessageBox from a
 * timer.
 */
#include "lib/ui/app_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "lib/ui/message_dialogs.h"

namespace vl {
namespace {

TEST(AppMessageBoxTest, ButtonKindsAndAnswersMapToTheirNumbers) {
  struct Case {
    int buttons;
    std::vector<int> shown;
    int answer;
    int result;
  };
  const Case cases[] = {
      {abOk, {mrOk}, mrOk, aaOk},
      {abOkCancel, {mrOk, mrCancel}, mrOk, aaOk},
      {abOkCancel, {mrOk, mrCancel}, mrCancel, aaCancel},
      {abYesNo, {mrYes, mrNo}, mrYes, aaYes},
      {abYesNo, {mrYes, mrNo}, mrNo, aaNo},
      {abYesNo, {mrYes, mrNo}, mrNone, aaOk},  // closed without a button
      {7, {mrOk}, mrOk, aaOk},                 // an unknown kind shows OK
  };
  for (const Case& c : cases) {
    // A fresh recorder for each case keeps its request list to that case's single request.
    NextMessageAnswers answers;
    answers.Add(c.answer);
    EXPECT_EQ(AppMessageBox(nullptr, aikQuestion, "Cap", "Msg", c.buttons), c.result)
        << "buttons " << c.buttons << " answer " << c.answer;
    ASSERT_EQ(answers.Requests().size(), 1u);
    std::vector<int> shown;
    for (const TMessageButton& button : answers.Requests()[0].buttons) {
      // An empty caption leaves the wording to the button's id; the toolkit test below finds such
      // an mrOk button under the text OK.
      EXPECT_TRUE(button.caption.empty());
      shown.push_back(button.id);
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(AppMessageBoxTest, IconKindsCaptionAndTopmost) {
  const std::pair<int, TMessageIcon> icons[] = {
      {aikInformation, TMessageIcon::Information}, {aikQuestion, TMessageIcon::Question},
      {aikWarning, TMessageIcon::Warning},         {aikError, TMessageIcon::Error},
      {9, TMessageIcon::None},
  };
  // No answer is queued, so each box counts as closed without a button; the recorded requests are
  // all that matters here.
  NextMessageAnswers answers;
  for (const auto& [kind, icon] : icons) AppMessageBox(nullptr, kind, "Title", "Text", abOk);
  ASSERT_EQ(answers.Requests().size(), std::size(icons));
  for (size_t i = 0; i < std::size(icons); ++i) {
    const TMessageRequest& request = answers.Requests()[i];
    EXPECT_EQ(request.icon, icons[i].second);
    EXPECT_EQ(request.caption, "Title");
    EXPECT_EQ(request.text, "Text");
    EXPECT_TRUE(request.topmost);
  }
}

TEST(AppMessageBoxTest, ShowAppMessageAndMessageDlgUseTheApplicationTitle) {
  NextMessageAnswers answers;
  answers.Add(mrOk);
  answers.Add(mrNo);
  ShowAppMessage(nullptr, "You must enter a file name to continue.", aikWarning);
  // Unlike AppMessageBox, MessageDlg gives back the id of the button itself, so mrNo is expected
  // and not aaNo.
  EXPECT_EQ(MessageDlg(nullptr, "Do you want to clear the list?", TMessageIcon::Question,
                       {mrYes, mrNo}),
            mrNo);
  ASSERT_EQ(answers.Requests().size(), 2u);
  EXPECT_EQ(answers.Requests()[0].caption, "Vaultledger");
  EXPECT_EQ(answers.Requests()[0].icon, TMessageIcon::Warning);
  ASSERT_EQ(answers.Requests()[0].buttons.size(), 1u);
  EXPECT_EQ(answers.Requests()[0].buttons[0].id, mrOk);
  EXPECT_EQ(answers.Requests()[1].caption, "Vaultledger");
  EXPECT_EQ(answers.Requests()[1].text, "Do you want to clear the list?");
}

TEST(MessageDialogsTest, AnswersNestAndRestoreTheSeamBefore) {
  NextMessageAnswers outer;
  outer.Add(mrYes);
  {
    // While inner lives it takes every request, and outer's queued mrYes stays unused. Running out
    // of answers gives mrNone and does not fall through to outer.
    NextMessageAnswers inner;
    inner.Add(mrNo);
    EXPECT_EQ(ShowMessageRequest({}), mrNo);
    EXPECT_EQ(ShowMessageRequest({}), mrNone);  // no answer left
    EXPECT_EQ(inner.Requests().size(), 2u);
  }
  EXPECT_EQ(ShowMessageRequest({}), mrYes);
  EXPECT_EQ(&CurrentMessageDialogs(), &outer);
}

// The toolkit's box, answered by clicking a button once it runs: a custom
// button answers with its own id, a standard one with its standard id.
TEST(MessageDialogsTest, TheToolkitBoxAnswersWithTheIdOfTheClickedButton) {
  struct Case {
    const char* click;
    int result;
  };
  for (const Case c : {Case{"Open Folder", 100}, Case{"OK", mrOk}}) {
    TMessageRequest request;
    request.icon = TMessageIcon::Information;
    request.caption = "Vaultledger - Backup/Restore";
    request.text = "User files are stored in the following folder:";
    request.content = "/home/user/Documents";
    request.buttons = {{mrOk, ""}, {100, "Open Folder"}};
    QString title;
    QString informative;
    // The timer has to be set before Show, which blocks until the box closes; the zero delay fires
    // once the box's own event loop runs. The texts are copied out there, while the box still
    // exists.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      informative = box->informativeText();
      for (QAbstractButton* button : box->buttons()) {
        // Qt may put a mnemonic mark in a button's text, such as "&OK", so it is removed before
        // comparing.
        if (button->text().remove('&') == c.click) button->click();
      }
    });
    EXPECT_EQ(CurrentMessageDialogs().Show(request), c.result) << c.click;
    EXPECT_EQ(title.toStdString(), request.caption);
    EXPECT_EQ(informative.toStdString(), request.content);
  }
}

}  // namespace
}  // namespace vl
