// The record edit dialog run from the main window's Add and Edit, answered
// through the modal and message seams: loading, the closing question,
// saving, the bounds of its edits and of the password generator.
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QTest>

#include "app/edit_dlg.h"
#include "app/password_generator.h"
#include "app/tests/program_fixture.h"
#include "lib/ui/date_edit.h"
#include "lib/ui/modal_result.h"
#include "platform/field.h"

namespace vl {
namespace {

// Each test starts with the program running and a new user file open. Field reads the table's
// current record, so after a save the tests check the record the dialog left the cursor on.
class EditDlgTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    NewFile();
  }

  // Runs Add (or Edit) with answer given the dialog.
  void Run(bool add, std::function<void(TEditDlg&)> answer) {
    // The answer is queued before the action is triggered, because trigger returns only after the
    // dialog has been answered. The cast to a reference throws if some other dialog comes up.
    modal_.Add([answer](QDialog& d) { answer(dynamic_cast<TEditDlg&>(d)); });
    (add ? Main().actnAddRecord : Main().actnEditRecord)->trigger();
  }
  TField& Field(const char* name) { return Dm().Accounts.FieldByName(name); }
  int Records() { return Dm().Accounts.RecordCount(); }
  // Gives the current record values the dialog does not write.
  void Stamp(TDateTime joined, TDateTime last_edit) {
    // A last-edit stamp set well in the past lets a test tell whether a later save wrote a new
    // one.
    Dm().Accounts.Edit();
    Field("Date_Joined").SetAsDateTime(joined);
    Field("Last_Edit_Date").SetAsDateTime(last_edit);
    Dm().Accounts.Post();
  }
  const TMessageRequest& LastMessage() {
    // EXPECT_ rather than ASSERT_, since ASSERT_ returns without a value and so cannot be used in
    // a function that returns a reference.
    EXPECT_FALSE(messages_.Requests().empty());
    return messages_.Requests().back();
  }
};

TEST_F(EditDlgTest, NewRecordStartsWithTheDefaultsAndToday) {
  // The defaults are stored under the field names, which is how the dialog finds the one for each
  // combo.
  Dm().LookupLists.SetListValue("New_Record_Defaults", "Login_ID", "me@example.test");
  Dm().LookupLists.SetListValue("New_Record_Defaults", "Account_Type", "Bank");
  Dm().LookupLists.SetListValue("New_Record_Defaults", "Category", "Home");
  Run(true, [](TEditDlg& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Edit Record");
    EXPECT_EQ(d.edLogin_ID->currentText().toStdString(), "me@example.test");
    EXPECT_EQ(d.edAccount_Type->currentText().toStdString(), "Bank");
    EXPECT_EQ(d.edCategory->currentText().toStdString(), "Home");
    // Compared as a date text, so the seconds between opening the dialog and this check do not
    // matter.
    EXPECT_EQ(d.edDate_Joined->text().toStdString(), DateToStr(NowDateTime()));
    EXPECT_EQ(d.edAccount_Type->itemText(0).toStdString(), "");  // blank first item
    // The blank line holds index 0 and findText gives -1 for a missing text, so above 0 means a
    // real list item.
    EXPECT_GT(d.edAccount_Type->findText("Web Site"), 0);
    EXPECT_FALSE(d.Modified);
    EXPECT_EQ(d.lblEditStatus->text().toStdString(), "Record unchanged");
    EXPECT_TRUE(d.tbNotes->isHidden());
    d.btnCancel->click();  // nothing changed: no question
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), mrCancel);
  });
  EXPECT_TRUE(messages_.Requests().empty());
  EXPECT_EQ(Records(), 0);
}

TEST_F(EditDlgTest, SaveWithoutChangeClosesWithCancelAndKeepsTheRecord) {
  AnswerRecord("Bank", "hunter22", "Web Site", "line one\nline two");
  Main().actnAddRecord->trigger();
  const TDateTime joined = EncodeDate(2019, 4, 5), edited = EncodeDate(2020, 1, 2);
  Stamp(joined, edited);
  Run(false, [](TEditDlg& d) {
    EXPECT_EQ(d.edAccount_Name->text().toStdString(), "Bank");
    EXPECT_EQ(d.edPassword->text().toStdString(), "hunter22");
    EXPECT_EQ(d.edDate_Joined->text().toStdString(), DateToStr(EncodeDate(2019, 4, 5)));
    EXPECT_EQ(d.reNotes->toPlainText().toStdString(), "line one\nline two");
    // Loading the controls sets their texts too; this checks that it does not count as a change by
    // the user.
    EXPECT_FALSE(d.Modified);
    d.btnSave->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), mrCancel);
  });
  // An equal stamp shows that Save posted nothing, as a real save puts the current time here.
  EXPECT_EQ(Field("Last_Edit_Date").AsDateTime(), edited);
  // The notes are stored with CR LF line ends.
  EXPECT_EQ(Field("Notes").AsString(), "line one\r\nline two");
}

TEST_F(EditDlgTest, FixParagraphsRejoinsBrokenLinesOfTheNotes) {
  Run(true, [](TEditDlg& d) {
    // The single break becomes a space, the blanks around the breaks go, and the two empty lines
    // before "three" shrink to one.
    d.reNotes->setPlainText("one\ntwo  \n\n\n  three");
    d.btnFixParagraphs->trigger();
    EXPECT_EQ(d.reNotes->toPlainText().trimmed().toStdString(), "one two\n\nthree");
    // Painting must be on again after the rewrite, or the editor would stay frozen on screen.
    EXPECT_TRUE(d.reNotes->updatesEnabled());
    d.edAccount_Name->setText("Notes");
    d.btnSave->click();
  });
  // 16 characters are "one two" (7), two CR LF pairs (4) and "three" (5); whatever follows, such
  // as a final line end, is left out of the comparison.
  EXPECT_EQ(Field("Notes").AsString().substr(0, 16), "one two\r\n\r\nthree");
}

TEST_F(EditDlgTest, ClosingWithChangesAsksAndFollowsTheAnswer) {
  AnswerRecord("Bank", "pw");
  Main().actnAddRecord->trigger();
  Stamp(EncodeDate(2019, 4, 5), EncodeDate(2020, 1, 2));
  struct Case {
    int answer;
    bool stays_open;
    const char* stored_name;
  };
  // The order matters: mrYes stores "Changed", so it comes last. Before it, each case needs the
  // record still named "Bank", or typing "Changed" would be no change.
  const Case cases[] = {
      {TEditDlg::kEditAnswer, true, "Bank"},
      {mrNone, true, "Bank"},  // the question closed without a choice
      {mrNo, false, "Bank"},
      {mrYes, false, "Changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Requests pile up over the cases, so the count before this one is kept to show that exactly
    // one question was added.
    const size_t asked = messages_.Requests().size();
    Run(false, [&](TEditDlg& d) {
      d.edAccount_Name->setText("Changed");
      EXPECT_EQ(d.lblEditStatus->text().toStdString(), "Record changed");
      // Queued before the click, because the question is asked and answered inside it.
      messages_.Add(c.answer);
      d.btnCancel->click();
      ASSERT_EQ(messages_.Requests().size(), asked + 1);
      const TMessageRequest& q = messages_.Requests().back();
      EXPECT_EQ(q.caption, "Vaultledger");
      EXPECT_EQ(q.text, "Changes Made");
      EXPECT_EQ(q.content, "Save changes before closing?");
      ASSERT_EQ(q.buttons.size(), 3u);
      EXPECT_EQ(q.buttons[2].caption, "&Edit");
      EXPECT_EQ(d.isVisible(), c.stays_open);
      // The answers that keep the dialog open must also reset SaveClicked and keep the typed name.
      // A second Cancel, answered No, then closes the dialog so that Run can return.
      if (d.isVisible()) {
        EXPECT_FALSE(d.SaveClicked);
        EXPECT_EQ(d.edAccount_Name->text().toStdString(), "Changed");
        messages_.Add(mrNo);
        d.btnCancel->click();
        EXPECT_FALSE(d.isVisible());
      }
    });
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(Field("Account_Name").AsString(), c.stored_name);
    // The stamp was set to 2 January 2020 before the loop, so a later value shows that Yes went
    // through a real save.
    if (c.answer == mrYes) {
      EXPECT_GT(Field("Last_Edit_Date").AsDateTime(), EncodeDate(2020, 1, 2));
    }
  }
}

// The closing question as the toolkit shows it: Alt and the underlined
// letter of a button answer it. Without a file, Yes tries to save and says
// that no file is open.
TEST(EditDlgClosingQuestion, AltAndTheUnderlinedLetterAnswer) {
  // Each row gives the letter pressed with Alt, whether the dialog closes, and the boxes expected.
  // Y lists two boxes and stays open because the save it starts fails without a file.
  const struct {
    Qt::Key key;
    bool closes;
    std::vector<std::string> boxes;  // the texts of the boxes shown, in turn
  } cases[] = {
      {Qt::Key_N, true, {"Changes Made"}},
      {Qt::Key_E, false, {"Changes Made"}},
      {Qt::Key_Y, false, {"Changes Made", "No user file is open."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
    TEditDlg dialog;
    dialog.show();
    // Set directly, so that Cancel asks its question without any control being edited.
    dialog.Modified = true;
    std::vector<std::string> boxes;
    bool unanswered = false;
    // Each box up gets its key once: the question Alt and the letter, a
    // later box Enter. A box still up after its key did not answer it, and
    // is closed, so that a failure ends the test instead of hanging it.
    QTimer answer;
    // A zero interval fires whenever the event loop is idle, also inside the loop that a message
    // box runs while it is up.
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      // The mark sits on the box itself, so a second box starts without it and gets a key of its
      // own.
      if (box->property("keyed").toBool()) {
        unanswered = true;
        box->reject();
        return;
      }
      box->setProperty("keyed", true);
      boxes.push_back(box->text().toStdString());
      // A shortcut reaches only the active window.
      QApplication::setActiveWindow(box);
      // The box was just added to the list, so a size of 1 means this is the closing question.
      if (boxes.size() == 1)
        QTest::keyClick(box, c.key, Qt::AltModifier);
      else
        QTest::keyClick(box, Qt::Key_Return);
      // A mnemonic clicks its button in an animation of a tenth of a
      // second: the button is down at once, and its click is made here.
      for (QAbstractButton* button : box->buttons())
        if (button->isDown()) button->click();
    });
    answer.start();
    // This call blocks while boxes are up; the timer answers them, and the click returns once the
    // last one is gone.
    dialog.btnCancel->click();
    answer.stop();
    EXPECT_FALSE(unanswered);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(dialog.isVisible(), !c.closes);
    if (c.closes) {
      EXPECT_EQ(dialog.result(), mrCancel);
    }
  }
}

TEST_F(EditDlgTest, NewListValueBecomesALookupItem) {
  AnswerRecord("Rocket", "pw", "  Space Agency ");
  Main().actnAddRecord->trigger();
  // The blanks around the typed value are cut before it is stored.
  EXPECT_EQ(Field("Account_Type").AsString(), "Space Agency");
  Run(true, [](TEditDlg& d) {
    // Looked up in a new dialog, so the item comes from the stored lookup list and not from what
    // the first dialog still held.
    EXPECT_GT(d.edAccount_Type->findText("Space Agency"), 0);
    d.btnCancel->click();
  });
}

TEST_F(EditDlgTest, FailedPostKeepsTheDialogAndTheNextSaveMakesOneRecord) {
  AnswerRecord("First", "pw");
  Main().actnAddRecord->trigger();
  // The first pass adds "Second", and the next one edits that same record into "Third".
  for (bool add : {true, false}) {
    SCOPED_TRACE(add ? "new record" : "edited record");
    const int before = Records();
    int failures = 1;
    // Only the first post fails: the counter goes from 1 to 0 and throws, and on the second Save
    // it is no longer above 0.
    Dm().Accounts.BeforePost = [&](TDataSet&) {
      if (failures-- > 0) throw Exception("Write error: no space left on device");
    };
    Run(add, [&](TEditDlg& d) {
      d.edAccount_Name->setText(add ? "Second" : "Third");
      d.btnSave->click();
      EXPECT_TRUE(d.isVisible());
      EXPECT_NE(LastMessage().text.find("no space left"), std::string::npos);
      // Back in browse state, the failed append or edit is gone, so the second Save begins a new
      // one.
      EXPECT_EQ(Dm().Accounts.State(), dsBrowse);  // nothing left pending
      EXPECT_EQ(d.edAccount_Name->text().toStdString(), add ? "Second" : "Third");
      d.btnSave->click();
      EXPECT_FALSE(d.isVisible());
      EXPECT_EQ(d.result(), mrOk);
    });
    // The handler refers to the local counter, so it is removed before the counter goes out of
    // scope.
    Dm().Accounts.BeforePost = nullptr;
    // Two clicks on Save may add one record at most: one for the new record, none for the edit.
    EXPECT_EQ(Records(), before + (add ? 1 : 0));
    EXPECT_EQ(Field("Account_Name").AsString(), add ? "Second" : "Third");
  }
}

TEST_F(EditDlgTest, MistypedDateKeepsTheDialogAndTheStoredDate) {
  AnswerRecord("Bank", "pw");
  Main().actnAddRecord->trigger();
  const TDateTime joined = EncodeDate(2019, 4, 5);
  Stamp(joined, EncodeDate(2020, 1, 2));
  Run(false, [&](TEditDlg& d) {
    // Month 13 and day 45 do not exist, so the text cannot be turned into a date.
    d.edDate_Joined->setText("2019-13-45");
    d.edAccount_Name->setText("Renamed");
    d.btnSave->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(LastMessage().text.find("not a valid date"), std::string::npos);
    // The focus goes to the edit that has to be corrected.
    EXPECT_EQ(d.focusWidget(), d.edDate_Joined);
    messages_.Add(mrNo);
    d.btnCancel->click();
  });
  EXPECT_EQ(Field("Date_Joined").AsDateTime(), joined);
  // The new name was valid by itself, but one bad field holds back the whole record.
  EXPECT_EQ(Field("Account_Name").AsString(), "Bank");
  // An empty text clears the date.
  Run(false, [](TEditDlg& d) {
    // Unlike a mistyped date, an empty one is accepted and stored as null.
    d.edDate_Joined->clear();
    d.btnSave->click();
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_TRUE(Field("Date_Joined").IsNull());
}

TEST_F(EditDlgTest, BoundEditsTakeNoMoreThanTheirFieldStores) {
  // In UTF-8 the first character takes two bytes and the second three, so byte limits and
  // character counts differ.
  const std::string e_acute = "\xC3\xA9", kanji = "\xE6\x97\xA5";
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  Run(true, [&](TEditDlg& d) {
    d.edPassword->setText(QString(40, 'p'));
    EXPECT_EQ(d.edPassword->text().size(), 30);
    // Sizes are UTF-8 bytes, cut at a character boundary.
    d.edAccount_Name->setText(QString::fromStdString(repeat(e_acute, 20)));
    // 20 characters are 40 bytes; the field's 30 bytes hold 15 of them.
    EXPECT_EQ(d.edAccount_Name->text().toStdString(), repeat(e_acute, 15));
    d.edLogin_ID->setEditText(QString::fromStdString(repeat(kanji, 11)));
    // 11 characters are 33 bytes; 10 of them fill the 30 bytes exactly.
    EXPECT_EQ(d.edLogin_ID->currentText().toStdString(), repeat(kanji, 10));
    d.edCategory->setEditText(QString::fromStdString(repeat(kanji, 7)));  // 21 of 20 bytes
    // Six characters take 18 bytes. The seventh would end at byte 21, so it is dropped whole
    // instead of being split.
    EXPECT_EQ(d.edCategory->currentText().toStdString(), repeat(kanji, 6));
    d.edCategory->setEditText(QString(25, 'c'));
    EXPECT_EQ(d.edCategory->currentText().size(), 20);
    d.edURL->setText(QString(300, 'u'));  // a memo: no limit
    d.edAccount_Type->setEditText("Web Site");
    // The checks above set texts from code; this one types them. The edit is emptied first so that
    // the 35 keystrokes start from nothing.
    d.edAccount_Type->lineEdit()->clear();
    QTest::keyClicks(d.edAccount_Type->lineEdit(), QString(35, 't'));
    EXPECT_EQ(d.edAccount_Type->currentText().size(), 30);
    d.btnSave->click();
  });
  EXPECT_EQ(Field("Password").AsString(), std::string(30, 'p'));
  EXPECT_EQ(Field("Account_Name").AsString(), repeat(e_acute, 15));
  EXPECT_EQ(Field("Login_ID").AsString(), repeat(kanji, 10));
  EXPECT_EQ(Field("Category").AsString(), std::string(20, 'c'));
  EXPECT_EQ(Field("URL").AsString(), std::string(300, 'u'));
}

TEST_F(EditDlgTest, GeneratesWithinTheBoundsOfThePasswordField) {
  Run(true, [](TEditDlg& d) {
    EXPECT_EQ(d.sePasswordLength->minimum(), kMinPasswordLength);
    EXPECT_EQ(d.sePasswordLength->maximum(), 30);
    EXPECT_EQ(d.sePasswordDigits->minimum(), 0);
    EXPECT_EQ(d.sePasswordDigits->maximum(), 30);
    struct Case {
      int length, digits, want_length, want_digits;
    };
    // In turn: values in range are kept; length 40 is cut to 30; 1 and -1 rise to 3 and 0; and 9
    // digits asked of 8 characters give a password with no digits at all.
    for (const Case& c : {Case{8, 3, 8, 3}, Case{40, 3, 30, 3}, Case{1, -1, 3, 0},
                          Case{8, 9, 8, 0}}) {
      d.sePasswordLength->setValue(c.length);
      d.sePasswordDigits->setValue(c.digits);
      d.btnGeneratePassword->click();
      const std::string password = d.edPassword->text().toStdString();
      EXPECT_EQ(static_cast<int>(password.size()), c.want_length) << password;
      EXPECT_EQ(std::count_if(password.begin(), password.end(), ::isdigit), c.want_digits)
          << password;
    }
    EXPECT_TRUE(d.Modified);
    d.btnSave->click();
  });
  // The password of the last case, 8 characters long, is the one left in the edit when Save is
  // clicked.
  EXPECT_EQ(Field("Password").AsString().size(), 8u);
}

TEST_F(EditDlgTest, SpinsComeClampedFromTheSettingsAndAreSavedOnClose) {
  struct Case {
    const char *length, *digits;
    int want_length, want_digits;
  };
  // Values out of range go to the nearest bound, so 500 becomes 30 and -4 becomes 0. The pair of
  // zeros is different: it opens as 8 and 3, not as the minimums.
  const Case cases[] = {
      {"12", "5", 12, 5}, {"500", "-4", 30, 0}, {"0", "0", 8, 3}, {"-3", "99", 3, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.length) + "/" + c.digits);
    Dm().SetSetting("PasswordLength", c.length);
    Dm().SetSetting("PasswordDigits", c.digits);
    Dm().SaveSettings();
    // Changed in memory only, after the save. No case expects 7, so a dialog that used the value
    // in memory would fail here.
    Dm().SetSetting("PasswordLength", "7");  // the dialog reads the file
    Run(true, [&](TEditDlg& d) {
      EXPECT_EQ(d.sePasswordLength->value(), c.want_length);
      EXPECT_EQ(d.sePasswordDigits->value(), c.want_digits);
      // One step up shows that the value on screen is saved even though the dialog is cancelled;
      // at 30 the step has no effect.
      d.sePasswordLength->stepBy(1);
      d.btnCancel->click();
    });
    // Reloading replaces the values in memory, so the checks see what the dialog wrote to the
    // file.
    Dm().AppSettings.Load();
    // From 12 the saved length is 13; from 30 it stays 30, hence the min.
    EXPECT_EQ(Dm().Setting("PasswordLength"), std::to_string(std::min(c.want_length + 1, 30)));
    EXPECT_EQ(Dm().Setting("PasswordDigits"), std::to_string(c.want_digits));
  }
}

}  // namespace
}  // namespace vl
