/*
 * Runs TQuorTable through its component interface on real tables: property rules, index choice,
 * Exists, master-detail links and index-building progress. The tests create and fill tables, then
 * compare the names read back, since their order and number show which index or link is in force.
 * Several tests open a second component or database on the same data to see what one side's change
 * does to the other. MasterDetailTest adds a linked pair of tables, and RecordingDialogs stands in
 * for the engine's progress window.
 */
#include "engine/quor_table.h"

#include <gtest/gtest.h>

#include "engine/engine_dialogs.h"
#include "engine/tests/table_component_fixture.h"
#include "platform/data_source.h"
#include "platform/exception.h"

namespace vl::testing {
namespace {

using Values = std::vector<std::string>;

class QuorTableTest : public TableComponentTest {};

TEST_F(QuorTableTest, PropertiesFollowTheirRules) {
  EXPECT_EQ(TQuorTable::CurrentVersion(), "6.40 ");
  TQuorTable& table = NewTable("Settings");
  table.FieldDefs().Add("Title", ftString, 20);
  table.FieldDefs().Add("Note", ftMemo);
  table.SetBLOBBlockSize(1024);
  table.SetBLOBCompression(clMax);
  table.SetEncrypted(true);
  table.SetPassword("secret");
  table.SetAutoIndexes(true);
  table.CreateTable();
  // Read from the open table, whatever the component was given since.
  TQuorTable& other = NewTable("Settings");
  // The password belongs to the component, not the table, so this second component needs its own
  // before it can open the encrypted table.
  other.SetPassword("secret");
  other.Open();
  EXPECT_EQ(other.BLOBBlockSize(), 1024);
  EXPECT_EQ(other.BLOBCompression(), clMax);
  EXPECT_TRUE(other.Encrypted());
  EXPECT_TRUE(other.AutoIndexes());
  other.SetBLOBBlockSize(4096);  // ignored while open
  EXPECT_EQ(other.BLOBBlockSize(), 1024);
  // Unlike the block size, which is silently left alone while open, these two refuse the change
  // with an exception.
  EXPECT_THROW(other.SetExclusive(true), Exception);
  EXPECT_THROW(other.SetSessionName("Other"), Exception);
  // A third rule: this setter is accepted on an open table but closes it.
  other.SetReadOnly(true);
  EXPECT_FALSE(other.Active());
  // Once closed, the getter answers from the component instead of the file. 512 shows that neither
  // the table's 1024 nor the ignored 4096 was stored there.
  EXPECT_EQ(other.BLOBBlockSize(), 512);
}

TEST_F(QuorTableTest, IndexChoiceOnAnOpenTable) {
  TQuorTable& table = CreatePeople();
  table.Open();
  Add(table, "Carol", "B", 30);
  Add(table, "Alice", "A", 40);
  Add(table, "Bob", "A", 20);
  table.SetIndexName("ByName");
  EXPECT_EQ(Column(table, "Name"), (Values{"Alice", "Bob", "Carol"}));
  // IndexName and IndexFieldNames exclude each other: setting one empties the other, checked here
  // in both directions.
  table.SetIndexFieldNames("Category");
  EXPECT_EQ(table.IndexName(), "");
  // Alice and Bob share category A and Carol is in B, so A's two come first.
  EXPECT_EQ(Column(table, "Name"), (Values{"Alice", "Bob", "Carol"}));
  table.SetIndexName("ByName");
  EXPECT_EQ(table.IndexFieldNames(), "");

  // A failed change keeps the old order, and the list goes on following
  // the table (a record another dataset adds shows).
  EXPECT_THROW(table.SetIndexName("NoSuchIndex"), Exception);
  EXPECT_EQ(table.IndexName(), "ByName");
  EXPECT_EQ(Column(table, "Name"), (Values{"Alice", "Bob", "Carol"}));
  EXPECT_THROW(table.SetIndexFieldNames("Age"), Exception);
  TQuorTable& other = NewTable("People");
  other.Open();
  Add(other, "Aaron", "C", 50);
  table.SetIndexName("ByName");
  EXPECT_EQ(Column(table, "Name"), (Values{"Aaron", "Alice", "Bob", "Carol"}));
  Add(other, "Zed", "C", 5);
  // Three first records, then Aaron and Zed through the other component, make 5 without reopening
  // this table.
  EXPECT_EQ(table.RecordCount(), 5);
  const uint32_t id = other.GetCurrentRecordId();
  EXPECT_GE(table.FindRecordById(id), 0);
}

TEST_F(QuorTableTest, IndexFieldNamesTakesEitherCaseSensitivity) {
  TQuorTable& table = NewTable("Words");
  table.FieldDefs().Add("Word", ftString, 10);
  // The only index on Word ignores case. SetIndexFieldNames takes just field names, so it has to
  // accept this index too; the words are appended as b, A, c to make its order visible.
  table.IndexDefs().Add("ByWord", "Word", TIndexOptions{ixCaseInsensitive});
  table.CreateTable();
  table.Open();
  for (const char* word : {"b", "A", "c"}) {
    table.Append();
    table.FieldByName("Word").SetAsString(word);
    table.Post();
  }
  table.SetIndexFieldNames("Word");
  EXPECT_EQ(Column(table, "Word"), (Values{"A", "b", "c"}));
}

TEST_F(QuorTableTest, GetIndexFieldNamesTheCurrentIndexFields) {
  TQuorTable& table = CreatePeople();
  table.SetIndexName("ByCategory");
  table.Open();
  EXPECT_EQ(table.GetIndexField(0)->FieldName(), "Category");
  EXPECT_EQ(table.GetIndexField(1)->FieldName(), "Name");
  // ByCategory has two fields, so 2 is the first position out of range.
  EXPECT_THROW(table.GetIndexField(2), Exception);
}

TEST_F(QuorTableTest, ExistsLeavesTheDatabaseAsItWas) {
  CreatePeople();
  TQuorDatabase database;
  database.SetDatabaseName(Folder());
  TQuorTable table;
  table.SetDatabaseName(Folder());
  table.SetTableName("People");
  EXPECT_TRUE(table.Exists());  // through a temporary database
  EXPECT_FALSE(database.Connected());
  table.SetTableName("Nobody");
  EXPECT_FALSE(table.Exists());
  // Now the opposite case: a database that was already open must still be open after the check.
  database.Open();
  table.SetTableName("People");
  EXPECT_TRUE(table.Exists());
  EXPECT_TRUE(database.Connected());
  // Asking about a table in an absent file must answer false without creating that file.
  TQuorTable missing_file;
  missing_file.SetDatabaseFileName((folder_ / "absent.qdb").string());
  missing_file.SetTableName("People");
  EXPECT_FALSE(missing_file.Exists());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "absent.qdb"));
}

// Master "Categories" (Code) and detail "People" over ByCategory.
class MasterDetailTest : public TableComponentTest {
 protected:
  // The details are added before the link is made, because a new record in a linked detail starts
  // with the current master's value.
  void SetUp() override {
    TableComponentTest::SetUp();
    TQuorTable& master = NewTable("Categories");
    master.FieldDefs().Add("Code", ftString, 10);
    master.IndexDefs().Add("ByCode", "Code", {});
    master.CreateTable();
    master_ = &master;
    detail_ = &CreatePeople();
    master.Open();
    for (const char* code : {"A", "AB", "C"}) {
      master.Append();
      master.FieldByName("Code").SetAsString(code);
      master.Post();
    }
    master.Append();  // a category without a code
    master.Post();
    detail_->Open();
    Add(*detail_, "Ann", "A", 1);
    Add(*detail_, "Abe", "AB", 2);
    Add(*detail_, "Cy", "C", 3);
    Add(*detail_, "Nemo", "", 4);
    // Pasted between quotes into a filter text, this value would read 'C' or '1' and so add a
    // condition.
    Add(*detail_, "Quote", "C' or '1", 5);
    detail_->SetIndexName("ByCategory");
    source_.SetDataSet(master_);
    detail_->SetMasterFields("Code");
    detail_->SetMasterSource(&source_);
  }
  // Cuts the links while both tables and source_ still exist, before the base class cleans up.
  void TearDown() override {
    detail_->SetMasterSource(nullptr);
    source_.SetDataSet(nullptr);
    TableComponentTest::TearDown();
  }
  // Leaves the master on the first record with this code, which is what moves the detail. An empty
  // code finds the master without one, as its AsString gives "". FAIL ends only this helper, not
  // the calling test.
  void GoToCode(const std::string& code) {
    for (master_->First(); !master_->Eof(); master_->Next())
      if (master_->FieldByName("Code").AsString() == code) return;
    FAIL() << "no master " << code;
  }

  TQuorTable* master_ = nullptr;
  TQuorTable* detail_ = nullptr;
  TDataSource source_;
};

TEST_F(MasterDetailTest, DetailShowsExactlyTheMasterValue) {
  const struct {
    std::string code;
    Values names;
  } cases[] = {
      {"A", {"Ann"}},  // whole values: "A" does not show "AB"
      {"AB", {"Abe"}},
      {"C", {"Cy"}},
      {"", {"Nemo"}},  // an empty master shows the null details
  };
  for (const auto& c : cases) {
    GoToCode(c.code);
    EXPECT_EQ(Column(*detail_, "Name"), c.names) << "master " << c.code;
  }
}

TEST_F(MasterDetailTest, AMasterValueCannotAddConditions) {
  master_->Append();
  master_->FieldByName("Code").SetAsString("C' or '1");
  master_->Post();
  GoToCode("C' or '1");
  // Cy would show here as well if the quote in the value ended the comparison at C.
  EXPECT_EQ(Column(*detail_, "Name"), (Values{"Quote"}));
}

TEST_F(MasterDetailTest, NewDetailRecordCarriesTheMasterValueBeforeOnNewRecord) {
  GoToCode("C");
  std::string seen;
  // The handler runs inside Append, so seen records what Category held at that moment.
  detail_->OnNewRecord = [&](TDataSet& ds) { seen = ds.FieldByName("Category").AsString(); };
  detail_->Append();
  EXPECT_EQ(seen, "C");
  detail_->FieldByName("Name").SetAsString("Cleo");
  detail_->Post();
  // The test never sets Category, so Cleo appears under C only through the value taken from the
  // master. Name orders the two within the category.
  EXPECT_EQ(Column(*detail_, "Name"), (Values{"Cleo", "Cy"}));
}

TEST_F(MasterDetailTest, LinkRulesAndDisabling) {
  // source_ shows master_, so this link would make the table its own master.
  EXPECT_THROW(master_->SetMasterSource(&source_), Exception);  // itself
  GoToCode("A");
  EXPECT_EQ(detail_->RecordCount(), 1);
  master_->Close();  // the link goes inactive: every record shows
  EXPECT_EQ(detail_->RecordCount(), 5);
}

// Index-building progress goes to the handler, else to the engine's window.
class RecordingDialogs : public TEngineDialogs {
 public:
  // Writes into the dialogs object's gauge by reference, so the percentages remain readable after
  // the engine has destroyed the window.
  struct Window : TBuildIndexProgressWindow {
    explicit Window(std::vector<int32_t>& log) : log_(log) {}
    void SetProgress(int32_t percent) override { log_.push_back(percent); }
    std::vector<int32_t>& log_;
  };
  std::unique_ptr<TBuildIndexProgressWindow> ShowBuildIndexProgress(std::string_view table,
                                                                    int32_t) override {
    shown.emplace_back(table);
    return std::make_unique<Window>(gauge);
  }
  std::vector<std::string> shown;
  std::vector<int32_t> gauge;
};

TEST_F(QuorTableTest, IndexProgressGoesToTheHandlerOrTheWindow) {
  RecordingDialogs dialogs;
  SetEngineDialogs(&dialogs);
  TQuorTable& table = CreatePeople();
  table.Open();
  for (int i = 0; i < 30; ++i) Add(table, "N" + std::to_string(i), "A", i);
  table.AddIndex("ByAge", "Age", {});
  // Exactly one entry: creating People with its own indexes and adding 30 records showed no
  // window, only AddIndex did.
  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"People"}));
  EXPECT_FALSE(dialogs.gauge.empty());
  EXPECT_EQ(dialogs.gauge.back(), 100);
  int calls = 0;
  table.OnBuildIndexesProgress = [&](TQuorTable&, double, bool, bool) { ++calls; };
  table.AddIndex("ByAge2", "Age;Name", {});
  EXPECT_GT(calls, 0);
  // Still the one window from ByAge: with a handler set, building ByAge2 shows none.
  EXPECT_EQ(dialogs.shown.size(), 1u);
  // The engine was given the address of a local object, so it must be taken back before dialogs
  // goes out of scope.
  SetEngineDialogs(nullptr);
}

}  // namespace
}  // namespace vl::testing
