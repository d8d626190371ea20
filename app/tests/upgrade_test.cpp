// Opening a file written by an older release: its field, index and list
// names are renamed in place, every record and memo is kept, and a file is
// upgraded once. The old files are made with the engine itself.
#include <optional>

#include <QTableWidget>

#include "app/accounts_model.h"
#include "app/tests/program_fixture.h"
#include "app/tests/unwritable_folder.h"
#include "engine/engine_state.h"
#include "platform/io_faults/io_faults.h"

namespace vl {
namespace {

struct OldRecord {
  const char* name;
  const char* login;
  const char* type;
  const char* location;
  const char* notes;
};
const OldRecord kOldRecords[] = {
    {"Bank", "me@bank", "Web Site", "https://bank.example", "PIN in the drawer\r\nsecond line"},
    {"Mail", "me", "Message Server", "imap.example", ""},
    {"Shop", "", "Online Store", "", "no login"},
};

class UpgradeTest : public ProgramTest {
 protected:
  // An "Accounts" and "Lists" as older releases wrote them, with the records
  // above and an "Account Type" list; closed.
  std::string MakeOldFile(bool with_rec_no, bool with_lists = true,
                          bool lists_with_new_name = false) {
    Start();
    const std::string file = home_.File("old.vltlgr");
    std::string detail;
    EXPECT_EQ(Dm().OpenDatabaseFile(file, "pw", true, detail), odrCreated);
    {
      TAppTable old;
      old.SetDatabaseName("QDB");
      old.SetTableName("Accounts");
      TFieldDefs& f = old.TableFieldDefs();
      f.Add("Category", ftString, 20);
      f.Add("Account Type", ftString, 30);
      f.Add("Account Name", ftString, 30);
      f.Add("Login ID", ftString, 30);
      f.Add("Password", ftString, 30);
      f.Add("Location", ftMemo);
      f.Add("Notes", ftMemo);
      f.Add("Date Joined", ftDateTime);
      f.Add("Last Edit Date", ftDateTime);
      if (with_rec_no) f.Add("RecNo", ftAutoInc);
      old.TableIndexDefs().Add("By Account Name", "Account Name", {ixCaseInsensitive});
      old.TableIndexDefs().Add("By Account Type", "Account Type;Account Name", {});
      old.TableIndexDefs().Add("By Category", "Category;Account Name", {});
      old.CreateDefinedTable();
      old.Open();
      for (const OldRecord& r : kOldRecords) {
        old.Append();
        old.FieldByName("Category").SetAsString("Default");
        old.FieldByName("Account Type").SetAsString(r.type);
        old.FieldByName("Account Name").SetAsString(r.name);
        if (*r.login) old.FieldByName("Login ID").SetAsString(r.login);
        old.FieldByName("Password").SetAsString(std::string(r.name) + "-pw");
        if (*r.location) old.FieldByName("Location").SetAsString(r.location);
        if (*r.notes) old.FieldByName("Notes").SetAsString(r.notes);
        old.FieldByName("Date Joined").SetAsFloat(46000.5);
        old.Post();
      }
      old.Close();
    }
    if (with_lists) {
      TAppTable lists;
      lists.SetDatabaseName("QDB");
      lists.SetTableName("Lists");
      lists.TableFieldDefs().Add("List Name", ftString, 25);
      lists.TableFieldDefs().Add("List", ftMemo);
      lists.TableFieldDefs().Add("GridCols", ftMemo);
      // A field of the new name beside the old one: renaming cannot work.
      if (lists_with_new_name) lists.TableFieldDefs().Add("List_Name", ftString, 25);
      lists.TableIndexDefs().Add("By List Name", "List Name", {});
      lists.CreateDefinedTable();
      lists.Open();
      for (const auto& [name, lines] : {std::pair{"Account Type", "Bank\r\nMessage Server"},
                                        std::pair{"Login ID", "me\r\nme@bank"},
                                        std::pair{"Category", "Default\r\nHome"}}) {
        lists.Append();
        lists.FieldByName("List Name").SetAsString(name);
        lists.FieldByName("List").SetAsString(lines);
        lists.FieldByName("GridCols").SetAsString("Columns=9");
        lists.Post();
      }
      lists.Close();
    }
    Dm().CloseDatabase();
    ShutDownTableEngine();
    return file;
  }

  // Counts the tables the data module rebuilds.
  int CountRestructures() {
    restructures_ = 0;
    // Each rebuild ends in one or more reports of 100 percent.
    Dm().RestructTable.OnProgress = [this](TDataSet&, double done, TtvProgressProcess) {
      if (done == 100 && !finished_) ++restructures_;
      finished_ = done == 100;
    };
    return 0;
  }

  void ExpectUpgraded() {
    TAppTable& accounts = Dm().Accounts;
    for (const char* name : {"Category", "Account_Type", "Account_Name", "Login_ID", "Password",
                             "URL", "Notes", "Date_Joined", "Last_Edit_Date", "RecNo"})
      EXPECT_GE(accounts.FieldDefs().IndexOf(name), 0) << name;
    for (const char* name : {"Account Name", "Account Type", "Login ID", "Location",
                             "Date Joined", "Last Edit Date"})
      EXPECT_LT(accounts.FieldDefs().IndexOf(name), 0) << name;
    EXPECT_EQ(accounts.FieldDefs().Count(), 10);
    const std::vector<std::string> indexes = accounts.IndexNames();
    for (const char* name : {"Account Name", "Category", "Account Type"})
      EXPECT_NE(std::find(indexes.begin(), indexes.end(), name), indexes.end()) << name;
    for (const char* name : {"By Account Name", "By Account Type", "By Category"})
      EXPECT_EQ(std::find(indexes.begin(), indexes.end(), name), indexes.end()) << name;
    // The renamed indexes sort on the new fields, case-insensitively.
    for (int i = 0; i < accounts.IndexDefs().Count(); ++i) {
      const TIndexDef& def = accounts.IndexDefs()[i];
      if (def.Name() == "Account Type") {
        EXPECT_EQ(def.Fields(), "Account_Type;Account_Name");
        EXPECT_TRUE(def.Options().Contains(ixCaseInsensitive));
      }
    }

    ASSERT_EQ(accounts.RecordCount(), 3);
    std::set<int32_t> rec_nos;
    for (const OldRecord& r : kOldRecords) {
      SCOPED_TRACE(r.name);
      ASSERT_TRUE(accounts.Locate("Account_Name", Variant(r.name), {}));
      EXPECT_EQ(accounts.FieldByName("Login_ID").AsString(), r.login);
      EXPECT_EQ(accounts.FieldByName("Account_Type").AsString(), r.type);
      EXPECT_EQ(accounts.FieldByName("Password").AsString(), std::string(r.name) + "-pw");
      EXPECT_EQ(accounts.FieldByName("URL").AsString(), r.location);
      EXPECT_EQ(accounts.FieldByName("Notes").AsString(), r.notes);
      EXPECT_EQ(accounts.FieldByName("Date_Joined").AsFloat(), 46000.5);
      rec_nos.insert(accounts.FieldByName("RecNo").AsInteger());
    }
    EXPECT_EQ(rec_nos.size(), 3u);
    EXPECT_EQ(rec_nos.count(0), 0u);

    TBrxQuorDbLookupLists& lists = Dm().LookupLists;
    ASSERT_TRUE(lists.Active());
    EXPECT_GE(lists.FieldDefs().IndexOf("List_Name"), 0);
    EXPECT_LT(lists.FieldDefs().IndexOf("List Name"), 0);
    EXPECT_LT(lists.FieldDefs().IndexOf("GridCols"), 0);
    EXPECT_GE(lists.IndexDefs().IndexOf("List_Name"), 0);
    EXPECT_LT(lists.IndexDefs().IndexOf("By List Name"), 0);
    EXPECT_FALSE(lists.Locate("List_Name", Variant("Account Type"), {}));
    EXPECT_FALSE(lists.Locate("List_Name", Variant("Login ID"), {}));
    // The old lists keep their lines under the new names; a list that
    // existed already is not filled with the default lines.
    for (const auto& [name, lines] : {std::pair{"Account_Type", "Bank\nMessage Server"},
                                      std::pair{"Login_ID", "me\nme@bank"},
                                      std::pair{"Category", "Default\nHome"}}) {
      TBrxStringList list;
      lists.LoadList(list, name);
      std::string text;
      for (size_t i = 0; i < list.Count(); ++i) text += (i ? "\n" : "") + list[i];
      EXPECT_EQ(text, lines) << name;
    }
  }

  int restructures_ = 0;
  bool finished_ = false;
};

TEST_F(UpgradeTest, OldNamesAreRenamedAndEveryRecordKeptOnce) {
  for (const bool with_rec_no : {false, true}) {
    SCOPED_TRACE(with_rec_no ? "with RecNo" : "without RecNo");
    const std::string file = MakeOldFile(with_rec_no);
    CountRestructures();
    ASSERT_TRUE(Dm().OpenUserFile(file, "pw", false, nullptr))
        << messages_.Requests().back().text;
    EXPECT_EQ(restructures_, 2);  // "Accounts" and "Lists"
    ExpectUpgraded();
    // The grid shows the records, sorted by the renamed index.
    Main().LoadGridLayout();
    EXPECT_EQ(Dm().Accounts.RecordCount(), 3);

    // A second open finds nothing to do.
    Dm().CloseDatabase();
    ShutDownTableEngine();
    restructures_ = 0;
    ASSERT_TRUE(Dm().OpenUserFile(file, "pw", false, nullptr));
    EXPECT_EQ(restructures_, 0);
    EXPECT_FALSE(Dm().UpgradeNeeded());
    ExpectUpgraded();
    program_.reset();
    ShutDownTableEngine();
    std::filesystem::remove(file);
  }
}

TEST_F(UpgradeTest, AFileWithoutListsGetsItsDefaultLists) {
  const std::string file = MakeOldFile(false, false);
  CountRestructures();
  ASSERT_TRUE(Dm().OpenUserFile(file, "pw", false, nullptr));
  EXPECT_EQ(restructures_, 1);
  EXPECT_GE(Dm().Accounts.FieldDefs().IndexOf("Account_Name"), 0);
  TBrxStringList types;
  Dm().LookupLists.LoadList(types, "Account_Type");
  EXPECT_EQ(types.Count(), 4);  // the default list
}

// A current file is left alone.
TEST_F(UpgradeTest, ACurrentFileIsNotRebuilt) {
  Start();
  const std::string file = NewFile();
  AnswerRecord("Acct", "secret");
  Main().actnAddRecord->trigger();
  Main().actnCloseFile->trigger();
  CountRestructures();
  ASSERT_TRUE(Dm().OpenUserFile(file, "pw", false, nullptr));
  EXPECT_EQ(restructures_, 0);
  EXPECT_EQ(Dm().Accounts.RecordCount(), 1);
}

// The lists cannot be renamed: the open fails with the reason, and the file
// is left whole: "Accounts" was rebuilt and swapped in before, and "Lists"
// stays as it was; the next open tries the rest again, not "Accounts".
TEST_F(UpgradeTest, AFailurePartWayLeavesAFileThatOpens) {
  const std::string file = MakeOldFile(false, true, true);
  CountRestructures();
  EXPECT_FALSE(Dm().OpenUserFile(file, "pw", false, nullptr));
  EXPECT_EQ(Dm().LastOpenResult(), odrOldFormat);
  EXPECT_NE(messages_.Requests().back().text.find("could not be converted"), std::string::npos)
      << messages_.Requests().back().text;
  EXPECT_FALSE(Dm().Connected());
  EXPECT_FALSE(Dm().RestructTable.Active());
  EXPECT_EQ(restructures_, 1);

  // The engine opens both tables, the one new and the other old.
  std::string detail;
  ASSERT_EQ(Dm().OpenDatabaseFile(file, "pw", false, detail), odrOpened) << detail;
  Dm().Accounts.SetIndexName("");
  Dm().Accounts.Open();
  EXPECT_EQ(Dm().Accounts.RecordCount(), 3);
  EXPECT_GE(Dm().Accounts.FieldDefs().IndexOf("Account_Name"), 0);
  ASSERT_TRUE(Dm().Accounts.Locate("Account_Name", Variant("Bank"), {}));
  EXPECT_EQ(Dm().Accounts.FieldByName("Notes").AsString(), kOldRecords[0].notes);
  TAppTable lists;
  lists.SetDatabaseName("QDB");
  lists.SetTableName("Lists");
  lists.Open();
  EXPECT_EQ(lists.RecordCount(), 3);
  EXPECT_GE(lists.FieldDefs().IndexOf("List Name"), 0);
  lists.Close();
  Dm().CloseDatabase();

  restructures_ = 0;
  EXPECT_FALSE(Dm().OpenUserFile(file, "pw", false, nullptr));
  EXPECT_EQ(restructures_, 0);
  EXPECT_FALSE(Dm().Connected());
}

// A file on a disk that can only be read is no lack of permission: its
// message says what the file needs, which for a file of an older release
// is a disk where it can be converted. Nothing is written.
TEST_F(UpgradeTest, AFileOnAReadOnlyDiskSaysWhatItNeeds) {
  const struct {
    const char* what;
    bool old;
    OpenDatabaseResult result;
    const char* says;
  } cases[] = {
      {"older release", true, odrOldFormat,
       "was written by an older release of the program and must be converted"},
      {"current release", false, odrReadOnlyDisk, "is on a disk that can only be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file;
    if (c.old) {
      file = MakeOldFile(false);
    } else {
      file = NewFile("Current");
      Main().actnCloseFile->trigger();
    }
    const std::string bytes = Bytes(file);
    const size_t from = messages_.Requests().size();
    {
      io_faults::TIoFaultPlan plan;
      plan.folder = std::filesystem::path(file).parent_path().string();
      plan.fail_at = 1;
      plan.error = EROFS;
      plan.kinds = plan.persistent_kinds = io_faults::kAll | io_faults::kOpenWritable;
      io_faults::TIoFaultScope read_only(plan);
      EXPECT_FALSE(Dm().OpenUserFile(file, "pw", false, &Main()));
    }
    EXPECT_EQ(Dm().LastOpenResult(), c.result);
    ASSERT_EQ(messages_.Requests().size(), from + 1);
    const std::string text = messages_.Requests().back().text;
    EXPECT_NE(text.find("\"" + file + "\" " + c.says), std::string::npos) << text;
    EXPECT_NE(text.find("Copy the file to a disk that can be written"), std::string::npos) << text;
    EXPECT_EQ(text.find("permission"), std::string::npos) << text;
    EXPECT_FALSE(Dm().Connected());
    EXPECT_FALSE(Dm().RestructTable.Active());
    EXPECT_EQ(Bytes(file), bytes);
  }
}

// What the window shows at the moment a message box comes up.
class SnapshotAtMessage : public NextMessageAnswers {
 public:
  explicit SnapshotAtMessage(std::function<void()> snapshot) : snapshot_(std::move(snapshot)) {}
  int Show(const TMessageRequest& request) override {
    snapshot_();
    return NextMessageAnswers::Show(request);
  }

 private:
  std::function<void()> snapshot_;
};

// A conversion that fails says why in the user's words, and while its
// message is up the window shows nothing of the file: no rows, no details,
// every table closed. The file stays old, and converts once the cause is
// gone.
TEST_F(UpgradeTest, AFailedConversionSaysItsCauseAndShowsNothingOfTheFile) {
  const struct {
    const char* what;
    bool lists_with_new_name;  // the lists cannot be renamed
    bool folder_locked;        // the journal cannot be made beside the file
    const char* cause;
  } cases[] = {
      {"folder not writable", false, true, "You do not have permission to write in that folder."},
      {"lists not renamable", true, false, "List_Name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    program_.reset();
    ShutDownTableEngine();
    const std::string made = MakeOldFile(false, true, c.lists_with_new_name);
    const std::string folder = home_.File(std::string("locked ") + c.what);
    std::filesystem::create_directory(folder);
    const std::string file = folder + "/old.vltlgr";
    std::filesystem::rename(made, file);
    // A file that opened shows its record first.
    NewFile(std::string("Before ") + c.what);
    AnswerRecord("Shown before", "secret");
    Main().actnAddRecord->trigger();
    ASSERT_EQ(Main().DetailDisplay->item(2, 1)->text().toStdString(), "secret");

    struct Seen {
      std::vector<std::string> details;
      int rows = -1;
      bool anything_open = true;
    } seen;
    SnapshotAtMessage at_message([&] {
      for (int i = 0; i < Main().DetailDisplay->rowCount(); ++i) {
        const std::string text = Main().DetailDisplay->item(i, 1)->text().toStdString();
        if (!text.empty()) seen.details.push_back(text);
      }
      if (!Main().reNotes->toPlainText().isEmpty())
        seen.details.push_back(Main().reNotes->toPlainText().toStdString());
      seen.rows = Main().GridModel->rowCount();
      seen.anything_open = Dm().Connected() || Dm().Accounts.Active() ||
                           Dm().SearchTable.Active() || Dm().LookupLists.Active() ||
                           Dm().RestructTable.Active();
    });
    {
      std::optional<UnwritableFolder> locked;
      if (c.folder_locked) locked.emplace(folder);
      EXPECT_FALSE(Dm().OpenUserFile(file, "pw", false, &Main()));
    }
    EXPECT_EQ(Dm().LastOpenResult(), odrOldFormat);
    ASSERT_EQ(at_message.Requests().size(), 1u);
    const std::string text = at_message.Requests().back().text;
    EXPECT_EQ(text.rfind("This file was written by an older release of the program and could not be "
                         "converted.\r\n\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    EXPECT_EQ(text.find("TStoreJournal"), std::string::npos) << text;
    EXPECT_EQ(seen.details, std::vector<std::string>{});
    EXPECT_EQ(seen.rows, 0);
    EXPECT_FALSE(seen.anything_open);
    EXPECT_FALSE(Dm().Connected());

    if (c.folder_locked) {
      ASSERT_TRUE(Dm().OpenUserFile(file, "pw", false, &Main())) << messages_.Requests().back().text;
      ExpectUpgraded();
    }
  }
}

}  // namespace
}  // namespace vl
