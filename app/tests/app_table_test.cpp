// The data module's table component: memo values through the edit cycle,
// rows read by position without moving the cursor, the sort index switched
// on an open table, records found again by id, and lost indexes put back.
#include "app/tests/program_fixture.h"
#include "engine/data_manager.h"

namespace vl {
namespace {

class AppTableTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    NewFile();
  }
  TAppTable& Accounts() { return Dm().Accounts; }
  void Add(const std::string& name, const std::string& category, const std::string& notes) {
    Accounts().Append();
    Accounts().FieldByName("Account_Name").SetAsString(name);
    Accounts().FieldByName("Category").SetAsString(category);
    Accounts().FieldByName("Notes").SetAsString(notes);
    Accounts().Post();
  }
};

TEST_F(AppTableTest, MemoValuesFollowTheEditCycle) {
  Add("b", "x", "notes of b");
  Add("a", "y", "");
  Accounts().First();
  EXPECT_EQ(Accounts().FieldByName("Account_Name").AsString(), "a");
  EXPECT_TRUE(Accounts().FieldByName("Notes").IsNull());
  Accounts().Next();
  EXPECT_EQ(Accounts().FieldByName("Notes").AsString(), "notes of b");
  // A cancelled edit keeps the stored value; the edit shows the new one.
  Accounts().Edit();
  Accounts().FieldByName("Notes").SetAsString("changed");
  EXPECT_EQ(Accounts().FieldByName("Notes").AsString(), "changed");
  Accounts().Cancel();
  EXPECT_EQ(Accounts().FieldByName("Notes").AsString(), "notes of b");
  // Emptied, it is null.
  Accounts().Edit();
  Accounts().FieldByName("Notes").SetAsString("");
  Accounts().Post();
  EXPECT_TRUE(Accounts().FieldByName("Notes").IsNull());
  Accounts().Edit();
  Accounts().FieldByName("Notes").SetAsString(std::string(5000, 'n'));
  Accounts().Post();
  EXPECT_EQ(Accounts().FieldByName("Notes").AsString(), std::string(5000, 'n'));
}

TEST_F(AppTableTest, ReadRowLeavesTheCursorAlone) {
  for (const char* name : {"c", "a", "b"}) Add(name, "k", std::string("n-") + name);
  Accounts().First();
  int scrolls = 0;
  Dm().OnAccountsScroll = [&] { ++scrolls; };
  std::vector<std::string> seen;
  for (int32_t pos = 0; pos < Accounts().VisibleCount(); ++pos)
    Accounts().ReadRow(pos, [&] {
      seen.push_back(Accounts().FieldByName("Account_Name").AsString() + "/" +
                     Accounts().FieldByName("Notes").AsString());
    });
  EXPECT_EQ(seen, (std::vector<std::string>{"a/n-a", "b/n-b", "c/n-c"}));
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(Accounts().RecNo(), 1);
  EXPECT_EQ(Accounts().FieldByName("Notes").AsString(), "n-a");
}

TEST_F(AppTableTest, SwitchingTheIndexKeepsTheCurrentRecord) {
  Add("a", "z", "");
  Add("b", "y", "");
  Add("c", "x", "");
  Accounts().SetIndexName("Account Name");
  ASSERT_TRUE(Accounts().Locate("Account_Name", Variant("B"), {loCaseInsensitive}));
  Accounts().SetIndexName("Category");
  EXPECT_EQ(Accounts().IndexName(), "Category");
  EXPECT_EQ(Accounts().FieldByName("Account_Name").AsString(), "b");
  Accounts().First();
  EXPECT_EQ(Accounts().FieldByName("Account_Name").AsString(), "c");
  EXPECT_FALSE(Accounts().Locate("Account_Name", Variant("nope"), {loCaseInsensitive}));
  EXPECT_EQ(Accounts().FieldByName("Account_Name").AsString(), "c");
  // The three defined indexes are the window's sort orders, after the
  // record-id index.
  const std::vector<std::string> names = Accounts().IndexNames();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()),
            (std::vector<std::string>{"Account Name", "Category", "Account Type"}));
}

// A record found again by the physical number it was read from: the id
// decides, so a number that a delete gave to another record, or one out of
// range, still finds the record, and a hidden record is not visited.
TEST_F(AppTableTest, GotoRecordIdFromARecordNumberFollowsTheId) {
  for (const char* name : {"a", "b", "c", "d"}) Add(name, name, "");
  Accounts().SetIndexName("Account Name");
  std::vector<uint32_t> ids;  // by physical record number
  for (int32_t rec_no = 0; rec_no < 4; ++rec_no)
    ids.push_back(Accounts().DataManager()->Layout().RecordId(
        Accounts().DataManager()->GetRecord(rec_no)));
  ASSERT_TRUE(Accounts().Locate("Account_Name", Variant("b"), {}));
  Accounts().Delete();  // "d", the last record, moves into number 1
  struct Case {
    uint32_t id;
    int32_t rec_no;
    const char* name;  // nullptr: not found
  };
  const Case cases[] = {
      {ids[0], 0, "a"},        // the number still holds the id
      {ids[3], 3, "d"},        // moved away from this number
      {ids[2], 1, "c"},        // the number holds another record now
      {ids[2], 99, "c"},       // out of range
      {ids[1], 1, nullptr},    // deleted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rec_no);
    Accounts().First();
    EXPECT_EQ(Accounts().GotoRecordId(c.id, c.rec_no), c.name != nullptr);
    if (c.name != nullptr) {
      EXPECT_EQ(Accounts().FieldByName("Account_Name").AsString(), c.name);
    }
  }
  // Filtered out: not visible, the cursor stays.
  Accounts().SetFilter("Category = 'a'");
  Accounts().SetFiltered(true);
  EXPECT_FALSE(Accounts().GotoRecordId(ids[2], 2));
  EXPECT_EQ(Accounts().FieldByName("Account_Name").AsString(), "a");
}

TEST_F(AppTableTest, ALostIndexIsPutBackWhenTheFileOpens) {
  Add("a", "z", "");
  Accounts().Close();
  Accounts().DataManager();  // closed: no manager
  {
    TAppTable table;
    table.SetDatabaseName("QDB");
    table.SetTableName("Accounts");
    table.Open();
    table.DataManager()->DeleteIndex("Category");
    table.Close();
  }
  const std::string file = CurrentFile;
  Main().CloseUserFile();
  Dm().SetSetting("SortOrder", "Category");  // the saved sort order is the lost one
  ASSERT_TRUE(Dm().OpenUserFile(file, "pw", false, nullptr));
  const std::vector<std::string> names = Accounts().IndexNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "Category"), names.end());
  Accounts().SetIndexName("Category");
  EXPECT_EQ(Accounts().RecordCount(), 1);
}

}  // namespace
}  // namespace vl
