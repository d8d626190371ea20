// A write that fails (here: the file-size limit, which makes every write
// past it fail with EFBIG) is said once, by its cause, naming the file; the
// file keeps what was saved before; and once the cause is gone the next
// Save works without the user opening the file again.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/tests/file_size_limit.h"
#include "app/tests/program_fixture.h"
#include "engine/data_manager.h"

namespace vl {
namespace {

class SaveFailureTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    file_ = NewFile("Full", "pw");
  }

  // Saves a record through the edit dialog's Save: a new one, or the
  // current one renamed.
  void Save(const std::string& name, bool is_new = true) {
    TEditDlg dialog(&Main());
    dialog.Table = &Dm().Accounts;
    dialog.LookupLists = &Dm().LookupLists;
    dialog.IsNewRecord = is_new;
    dialog.LoadFromRecord();
    dialog.edAccount_Name->setText(QString::fromStdString(name));
    dialog.SaveRecord();
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    TAppTable& accounts = Dm().Accounts;
    for (int32_t rec = 0; rec < accounts.DataManager()->Header().RecordCount; ++rec)
      accounts.ReadRecord(rec, [&] { names.push_back(accounts.FieldByName("Account_Name").AsString()); });
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> NamesAfterReopen() {
    Dm().CloseDatabase();
    EXPECT_TRUE(Dm().OpenUserFile(file_, "pw", false, nullptr));
    return Names();
  }

  std::string file_;
};

TEST_F(SaveFailureTest, AFailedSaveIsSaidByItsCauseAndTheNextSaveWorks) {
  Save("Keep Me");
  {
    FileSizeLimit limit(1);  // every write past the first byte fails
    try {
      Save("Second");
      ADD_FAILURE() << "the save did not fail";
    } catch (const EUserFileNotSaved& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(file_), std::string::npos) << text;
      EXPECT_NE(text.find("larger than the system allows"), std::string::npos) << text;
      EXPECT_EQ(text.find("damaged"), std::string::npos) << text;
    }
    EXPECT_TRUE(Dm().Connected());
    EXPECT_EQ(Names(), std::vector<std::string>{"Keep Me"});
  }
  Save("Second");  // the cause mended: no reopening by the user
  EXPECT_EQ(NamesAfterReopen(), (std::vector<std::string>{"Keep Me", "Second"}));
}

TEST_F(SaveFailureTest, AFailedEditKeepsTheRecordItWasEditing) {
  Save("First");
  Save("Other");
  ASSERT_TRUE(Dm().Accounts.GotoRecordId(Dm().Accounts.RecordIdAt(0)));
  const std::string edited = Dm().Accounts.FieldByName("Account_Name").AsString();
  TEditDlg dialog(&Main());
  dialog.Table = &Dm().Accounts;
  dialog.LookupLists = &Dm().LookupLists;
  dialog.LoadFromRecord();
  dialog.edAccount_Name->setText("Renamed");
  {
    FileSizeLimit limit(1);  // every write past the first byte fails
    EXPECT_THROW(dialog.SaveRecord(), EUserFileNotSaved);
  }
  dialog.SaveRecord();
  std::vector<std::string> expected = {edited == "First" ? "Other" : "First", "Renamed"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesAfterReopen(), expected);
}

TEST_F(SaveFailureTest, AFailedDeleteLeavesTheRecordAndTheProgramGoesOn) {
  Save("Stays");
  messages_.Add(mrYes);
  const size_t before = messages_.Requests().size();
  {
    FileSizeLimit limit(1);  // every write past the first byte fails
    Main().DeleteRecord();
    Dm().FlushWhenIdle();
  }
  // The question, then the one message of the failure.
  ASSERT_EQ(messages_.Requests().size(), before + 2);
  const std::string text = messages_.Requests().back().text;
  EXPECT_NE(text.find(file_), std::string::npos) << text;
  EXPECT_NE(text.find("larger than the system allows"), std::string::npos) << text;
  EXPECT_EQ(Names(), std::vector<std::string>{"Stays"});
  messages_.Add(mrYes);
  Main().DeleteRecord();
  EXPECT_TRUE(NamesAfterReopen().empty());
}

TEST_F(SaveFailureTest, AFailedIdleFlushIsSaidOnceAndWaitsForTheNextChange) {
  Save("Keep Me");
  TAppTable& accounts = Dm().Accounts;
  accounts.Append();
  accounts.FieldByName("Account_Name").SetAsString("Posted");
  accounts.Post();
  const size_t before = messages_.Requests().size();
  {
    FileSizeLimit limit(1);  // every write past the first byte fails
    Dm().FlushWhenIdle();
    Dm().FlushWhenIdle();
    Dm().FlushWhenIdle();
  }
  ASSERT_EQ(messages_.Requests().size(), before + 1);
  const TMessageRequest& said = messages_.Requests().back();
  const std::string text = said.text + said.content;
  EXPECT_NE(text.find("was lost"), std::string::npos) << text;
  EXPECT_NE(text.find(file_), std::string::npos) << text;
  EXPECT_EQ(Names(), std::vector<std::string>{"Keep Me"});
  Save("After");
  EXPECT_EQ(NamesAfterReopen(), (std::vector<std::string>{"After", "Keep Me"}));
}

// A save that edits some accounts and adds many on a file that cannot
// grow: the reloaded file has exactly the accounts it had, with their old
// passwords, and no journal is left once it is closed.
TEST_F(SaveFailureTest, ASaveThatCannotGrowTheFileKeepsNothingOfIt) {
  TAppTable& accounts = Dm().Accounts;
  auto name = [](int i) { return "Account " + std::to_string(1000 + i); };
  CommitUserFile(Dm().QuorDatabase1);
  RunUserFileChange(Dm().QuorDatabase1, [&] {
    for (int i = 0; i < 30; ++i) {
      accounts.Append();
      accounts.FieldByName("Account_Name").SetAsString(name(i));
      accounts.FieldByName("Password").SetAsString("old" + std::to_string(i));
      accounts.Post();
    }
  });
  auto passwords = [&] {
    std::map<std::string, std::string> out;
    for (int32_t rec = 0; rec < accounts.DataManager()->Header().RecordCount; ++rec) {
      accounts.ReadRecord(rec, [&] {
        out[accounts.FieldByName("Account_Name").AsString()] =
            accounts.FieldByName("Password").AsString();
      });
    }
    return out;
  };
  const auto before = passwords();
  ASSERT_EQ(before.size(), 30u);
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  {
    FileSizeLimit limit(static_cast<rlim_t>(st.st_size) + 8192);
    EXPECT_THROW(RunUserFileChange(Dm().QuorDatabase1,
                                   [&] {
                                     for (int i = 0; i < 20; ++i) {
                                       ASSERT_TRUE(accounts.Locate("Account_Name", Variant(name(i)), {}));
                                       accounts.Edit();
                                       accounts.FieldByName("Password").SetAsString("new" + std::to_string(i));
                                       accounts.Post();
                                     }
                                     for (int i = 30; i < 2000; ++i) {
                                       accounts.Append();
                                       accounts.FieldByName("Account_Name").SetAsString(name(i));
                                       accounts.FieldByName("Password").SetAsString("p" + std::to_string(i));
                                       accounts.Post();
                                     }
                                   }),
                 EUserFileNotSaved);
    ASSERT_TRUE(Dm().Connected());
    EXPECT_EQ(passwords(), before);
  }
  Dm().CloseDatabase();
  EXPECT_FALSE(std::filesystem::exists(file_ + "-journal"));
  ASSERT_TRUE(Dm().OpenUserFile(file_, "pw", false, nullptr));
  EXPECT_EQ(passwords(), before);
}

}  // namespace
}  // namespace vl
