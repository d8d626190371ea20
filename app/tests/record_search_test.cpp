// Find, Find Next and Update Field from the main window.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>

#include "app/accounts_model.h"
#include "app/field_text_reader.h"
#include "app/record_search.h"
#include "app/replace_dlg.h"
#include "app/tests/program_fixture.h"
#include "platform/database_error.h"
#include "platform/index_def.h"

namespace vl {
namespace {

class RecordSearchTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    NewFile();
  }
  void Add(const std::string& name, const std::string& type, const std::string& notes) {
    AnswerRecord(name, "pw", type, notes);
    Main().actnAddRecord->trigger();
  }
  std::string Current() { return Dm().Accounts.FieldByName("Account_Name").AsString(); }
  void AnswerFind(const std::string& text, int field, TTextCompareMethod method) {
    modal_.Add([=](QDialog& d) {
      auto& dialog = dynamic_cast<TFindTextDlg&>(d);
      dialog.cbSearchText->setEditText(QString::fromStdString(text));
      dialog.cbFieldName->setCurrentIndex(field);
      dialog.rgMethod->button(static_cast<int>(method))->setChecked(true);
      dialog.btnOK->click();
    });
  }
  void AnswerReplace(const std::string& field, const std::string& from, const std::string& to,
                     bool respect_filter) {
    modal_.Add([=](QDialog& d) {
      auto& dialog = dynamic_cast<TReplaceDlg&>(d);
      dialog.cbFieldName->setCurrentText(QString::fromStdString(field));
      dialog.cbCurrentValue->setEditText(QString::fromStdString(from));
      dialog.cbNewValue->setEditText(QString::fromStdString(to));
      dialog.chkRespectFilter->setChecked(respect_filter);
      dialog.btnUpdate->click();
    });
  }
  int CountOf(const std::string& type) {
    int n = 0;
    TAppTable& t = Dm().SearchTable;
    t.Open();
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("Account_Type").AsString() == type) ++n;
    t.Close();
    return n;
  }
};

TEST_F(RecordSearchTest, FindAndFindNextNeverWrap) {
  Add("a", "Web Site", "the key is here");
  Add("b", "Web Site", "nothing");
  Add("c", "Web Site", "another KEY");
  Dm().Accounts.Last();
  AnswerFind("key", 2, TTextCompareMethod::tcmContainsText);  // Notes
  Main().actnFind->trigger();
  EXPECT_EQ(Current(), "a");  // from the first record
  EXPECT_EQ(Main().SearchRec->History.Lines(), std::vector<std::string>{"key"});
  Main().UpdateActions();
  Main().actnFindNext->trigger();
  EXPECT_EQ(Current(), "c");
  Main().actnFindNext->trigger();
  EXPECT_EQ(Current(), "c");
  EXPECT_EQ(messages_.Requests().back().text, "No more matches for \"key\" found.");
  AnswerFind("say \"hi\"", 0, TTextCompareMethod::tcmExactMatch);
  Main().actnFind->trigger();
  EXPECT_EQ(messages_.Requests().back().text, "No matches for \"say \"\"hi\"\"\" found.");
  EXPECT_EQ(Current(), "c");
  EXPECT_FALSE(Dm().SearchTable.Active());
}

TEST_F(RecordSearchTest, UpdateFieldRespectingTheFilterChangesEveryMatch) {
  for (const char* name : {"a", "b", "c", "d"}) Add(name, "Web Site", "");
  Add("e", "FTP Server", "");
  Main().RefreshFilterCombos();
  Main().cbAccountType->setCurrentText("Web Site");
  ASSERT_EQ(Main().GridModel->rowCount(), 4);
  // The changed records leave the filter as they change: all four change.
  AnswerReplace("Account Type", "web site", "Online Store", true);
  Main().actnUpdateField->trigger();
  EXPECT_EQ(CountOf("Online Store"), 4);
  EXPECT_EQ(CountOf("Web Site"), 0);
  // Unchecked, hidden records change too.
  Main().cbAccountType->setCurrentText("Online Store");
  AnswerReplace("Account Type", "FTP Server", "Online Store", false);
  Main().actnUpdateField->trigger();
  EXPECT_EQ(CountOf("Online Store"), 5);
  EXPECT_EQ(Main().GridModel->rowCount(), 5);
}

TEST_F(RecordSearchTest, UpdateFieldWithAnEmptyCurrentValueFillsNullAndBlankFields) {
  Add("a", "", "");
  Add("b", "Web Site", "");
  AnswerReplace("Account Type", "", "Message Server", false);
  Main().actnUpdateField->trigger();
  EXPECT_EQ(CountOf("Message Server"), 1);
  EXPECT_EQ(CountOf("Web Site"), 1);
}

// A post that fails part-way (here a unique index that tells case apart
// refuses the second record's new value) stops the update: the records
// before it keep their new value, the rest their old one, and the grid
// and the second cursor are put back as after any update.
TEST_F(RecordSearchTest, UpdateFieldFailingPartWayKeepsTheRecordsChangedBeforeIt) {
  Add("a", "web site", "");
  Add("b", "WEB SITE", "");
  Add("c", "Web Site", "");
  Add("d", "FTP Server", "");
  Dm().Accounts.AddIndex("TypeExact", "Account_Type", {ixUnique});
  Dm().Accounts.SetIndexName("Account Name");
  for (const bool respect_filter : {false, true}) {
    SCOPED_TRACE(respect_filter);
    TReplaceDlg dialog(&Dm().Accounts, &Dm().LookupLists);
    dialog.cbFieldName->setCurrentText("Account Type");
    dialog.cbCurrentValue->setEditText("Web Site");
    dialog.cbNewValue->setEditText("Online Store");
    dialog.chkRespectFilter->setChecked(respect_filter);
    EXPECT_THROW(dialog.Replace(), EDatabaseError);
    std::vector<std::string> types;
    for (Dm().Accounts.First(); !Dm().Accounts.Eof(); Dm().Accounts.Next())
      types.push_back(Dm().Accounts.FieldByName("Account_Type").AsString());
    // The first pass changed "a"; the second finds "b" first, and "a"
    // no longer matches.
    EXPECT_EQ(types, (std::vector<std::string>{"Online Store", "WEB SITE", "Web Site", "FTP Server"}));
    EXPECT_EQ(Main().GridModel->rowCount(), 4);
  }
  EXPECT_FALSE(Dm().SearchTable.Active());
}

// The scans read one field of each record where it is stored: what they
// read is what the field gives, for every kind of field and value.
TEST_F(RecordSearchTest, TheFieldReaderReadsWhatTheFieldHolds) {
  Add("Café", "Web Site", "line one\r\nline two ß");
  Add("b", "", "");
  Add("ılık", "FTP Server", std::string(5000, 'x') + "end");
  TAppTable& table = Dm().SearchTable;
  table.Open();
  for (const char* name : {"Account_Name", "Account_Type", "Notes", "URL", "Date_Joined", "RecNo"}) {
    SCOPED_TRACE(name);
    TFieldTextReader reader(table, name);
    TField& field = table.FieldByName(name);
    for (table.First(); !table.Eof(); table.Next()) {
      const int32_t rec_no = table.VisibleRecordAt(table.RecNo() - 1);
      EXPECT_EQ(reader.Text(rec_no), field.AsString());
    }
  }
  table.Close();
}

// Find over the notes compares as the text compare methods do: case by
// character, no sharp s for "ss", in the grid's order and filter.
TEST_F(RecordSearchTest, FindComparesAsTheMethodsDoInTheGridsOrder) {
  Add("c", "Web Site", "Straße");
  Add("b", "FTP Server", "GLASS");
  Add("a", "Web Site", "strasse");
  Main().RefreshFilterCombos();
  Main().cbAccountType->setCurrentText("Web Site");
  AnswerFind("SS", 2, TTextCompareMethod::tcmContainsText);
  Main().actnFind->trigger();
  EXPECT_EQ(Current(), "a");  // not "b": filtered out
  Main().actnFindNext->trigger();
  EXPECT_EQ(Current(), "a");  // "Straße" holds no "SS"
  EXPECT_EQ(messages_.Requests().back().text, "No more matches for \"SS\" found.");
  AnswerFind("straße", 2, TTextCompareMethod::tcmExactMatch);
  Main().actnFind->trigger();
  EXPECT_EQ(Current(), "c");
}

}  // namespace
}  // namespace vl
