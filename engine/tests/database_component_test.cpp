// The database component with its datasets and sessions: closing closes
// its datasets, names are unique within a session, a database moves
// between sessions, takes over or shares a manager, and answers whether a
// table exists.
#include <gtest/gtest.h>

#include <memory>

#include "base/tbl_exception.h"
#include "engine/session.h"
#include "engine/tests/table_component_fixture.h"

namespace vl::testing {
namespace {

int32_t NativeErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const QTblException& e) {
    return e.NativeError();
  }
  return 0;
}

class DatabaseComponentTest : public TableComponentTest {
 protected:
  // A folder database of that name in the session.
  std::unique_ptr<TQuorDatabase> Declare(const std::string& name,
                                         TQuorSession* session = nullptr) {
    auto database = std::make_unique<TQuorDatabase>(session);
    database->SetDatabaseName(name);
    return database;
  }
};

TEST_F(DatabaseComponentTest, CloseClosesEveryDatasetLastFirst) {
  CreatePeople().Close();
  CreatePeople("Pets").Close();
  auto database = Declare(Folder());
  database->SetKeepConnection(false);
  TQuorTable& people = NewTable("People");
  TQuorTable& pets = NewTable("Pets");
  TQuorTable& idle = NewTable("Pets");
  people.Open();
  pets.Open();
  // A closed dataset that holds the database for a maintenance step.
  idle.SetDBFlag(3, true);
  ASSERT_EQ(database->Datasets(), (std::vector<TQuorDataset*>{&people, &pets, &idle}));
  std::vector<std::string> closed;
  people.AfterClose = [&](TDataSet&) { closed.push_back("People"); };
  pets.AfterClose = [&](TDataSet&) { closed.push_back("Pets"); };
  database->Close();
  EXPECT_FALSE(database->Connected());
  EXPECT_FALSE(people.Active());
  EXPECT_FALSE(pets.Active());
  EXPECT_TRUE(database->Datasets().empty());
  EXPECT_EQ(closed, (std::vector<std::string>{"Pets", "People"}));
  // A closed dataset can no longer post; it opens again through the database.
  EXPECT_ANY_THROW(people.Append());
  idle.SetDBFlag(3, false);
  people.Open();
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(database->Datasets(), std::vector<TQuorDataset*>{&people});
  Add(people, "Ann", "", 30);
  people.Close();
  EXPECT_TRUE(database->Datasets().empty());
}

TEST_F(DatabaseComponentTest, DisconnectTakesAClosedDatasetOffTheList) {
  CreatePeople().Close();
  auto database = Declare(Folder());
  TQuorTable& table = NewTable("People");
  table.SetDBFlag(3, true);
  ASSERT_EQ(database->Datasets().size(), 1u);
  table.Disconnect();
  EXPECT_TRUE(database->Datasets().empty());
  table.SetDBFlag(3, false);
  EXPECT_EQ(table.Database(), nullptr);
}

// A session that goes away frees its temporary databases: their open
// datasets are closed first and keep no pointer to them.
TEST_F(DatabaseComponentTest, EndingASessionClosesTheDatasetsOfItsTemporaryDatabases) {
  CreatePeople().Close();
  TQuorSession session("Other");
  TQuorTable& table = NewTable("People");
  table.SetSessionName("Other");
  table.Open();
  ASSERT_NE(table.Database(), nullptr);
  EXPECT_TRUE(table.Database()->TemporaryDatabase());
  session.SetActive(false);
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.Database(), nullptr);
  table.Open();
  EXPECT_EQ(table.RecordCount(), 0);
}

TEST_F(DatabaseComponentTest, ADatabaseNameIsUniqueWithinItsSession) {
  struct Case {
    const char* what;
    bool first_shared, second_shared;
    bool other_session;
    int32_t error;
  };
  const Case cases[] = {
      {"two declared", false, false, false, 1082},
      {"one shared", true, false, false, 1082},
      {"both shared", true, true, false, 0},
      {"in another session", false, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQuorSession other("Other");
    auto first = std::make_unique<TQuorDatabase>();
    first->SetHandleShared(c.first_shared);
    first->SetDatabaseName("Alias");
    auto second = std::make_unique<TQuorDatabase>(c.other_session ? &other : nullptr);
    second->SetHandleShared(c.second_shared);
    EXPECT_EQ(NativeErrorOf([&] { second->SetDatabaseName("ALIAS"); }), c.error);
    EXPECT_EQ(second->DatabaseName(), c.error == 0 ? "ALIAS" : "");
  }
  // A temporary database of the name gives way when no dataset holds it,
  // and refuses the name while one does.
  CreatePeople().Close();
  TQuorTable& table = NewTable("People");
  table.Open();
  TQuorDatabase* temporary = table.Database();
  ASSERT_TRUE(temporary->TemporaryDatabase());
  TQuorDatabase declared;
  EXPECT_EQ(NativeErrorOf([&] { declared.SetDatabaseName(Folder()); }), 1082);
  table.Close();
  declared.SetDatabaseName(Folder());
  EXPECT_EQ(DefaultSession().FindDatabase(Folder(), ""), &declared);
  table.Open();
  EXPECT_EQ(table.Database(), &declared);
}

TEST_F(DatabaseComponentTest, SessionNameMovesTheDatabase) {
  auto database = Declare(Folder());
  // The session does not exist yet: the database waits in its session
  // until it opens, which then fails.
  database->SetSessionName("Later");
  EXPECT_EQ(database->SessionName(), "Later");
  EXPECT_EQ(&database->Session(), &DefaultSession());
  EXPECT_EQ(NativeErrorOf([&] { database->Open(); }), 1072);
  {
    auto later = std::make_unique<TQuorSession>("Later");
    // A dataset of that session finds the database moved to it.
    CreatePeople().Close();
    TQuorTable& table = NewTable("People");
    table.SetSessionName("Later");
    table.Open();
    EXPECT_EQ(&database->Session(), later.get());
    EXPECT_EQ(table.Database(), database.get());
    EXPECT_EQ(NativeErrorOf([&] { database->SetSessionName("Default"); }), 1080);
    // The session goes: its datasets are closed with the database, which
    // falls back to the default session.
    table.Close();
    table.SetSessionName("");
    later.reset();
  }
  EXPECT_FALSE(database->Connected());
  EXPECT_EQ(database->SessionName(), "");
  EXPECT_EQ(&database->Session(), &DefaultSession());
  database->Open();
  EXPECT_TRUE(database->Connected());
  // Moving into a session where the name is taken clears the name.
  TQuorSession third("Third");
  auto taken = Declare("Alias", &third);
  auto mover = Declare("Alias");
  EXPECT_EQ(NativeErrorOf([&] { mover->SetSessionName("Third"); }), 1082);
  EXPECT_EQ(&mover->Session(), &third);
  EXPECT_EQ(mover->DatabaseName(), "");
}

TEST_F(DatabaseComponentTest, SetHandleTakesOverAManagerOfTheSameSession) {
  CreatePeople().Close();
  auto owner = Declare(Folder());
  owner->Open();
  auto taker = Declare("Taker");
  taker->SetHandle(owner->Manager());
  EXPECT_TRUE(taker->Connected());
  EXPECT_TRUE(taker->HandleAttached());
  EXPECT_EQ(taker->Manager(), owner->Manager());
  // The manager stays while the taker holds it.
  owner->Close();
  ASSERT_TRUE(taker->Connected());
  TQuorTable table;
  table.SetDatabaseName("Taker");
  table.SetTableName("People");
  table.Open();
  Add(table, "Ann", "", 30);
  table.Close();
  taker->SetHandle(nullptr);
  EXPECT_FALSE(taker->Connected());
  EXPECT_FALSE(taker->HandleAttached());

  // A manager made under another session may not be taken.
  TQuorSession other("Other");
  auto stranger = Declare("Stranger", &other);
  owner->Open();
  EXPECT_EQ(NativeErrorOf([&] { stranger->SetHandle(owner->Manager()); }), 1084);
  EXPECT_FALSE(stranger->Connected());
}

TEST_F(DatabaseComponentTest, SharedHandlesShareOneConnection) {
  CreatePeople().Close();
  auto first = std::make_unique<TQuorDatabase>();
  auto second = std::make_unique<TQuorDatabase>();
  first->SetHandleShared(true);
  second->SetHandleShared(true);
  first->SetDatabaseName(Folder());
  second->SetDatabaseName(Folder());
  first->Open();
  second->Open();
  EXPECT_EQ(second->Manager(), first->Manager());
  first->Close();
  ASSERT_TRUE(second->Connected());
  EXPECT_EQ(second->Manager()->GetTableNames(), std::vector<std::string>{"People"});
  second->Close();
}

TEST_F(DatabaseComponentTest, TableExistsLeavesConnectedAsItWas) {
  CreatePeople().Close();
  auto database = Declare(Folder());
  struct Case {
    const char* table;
    bool connected;
    bool exists;
  };
  const Case cases[] = {
      {"People", false, true},
      {"Nobody", false, false},
      {"People", true, true},
      {"Nobody", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.connected ? " connected" : " disconnected"));
    if (c.connected) database->Open();
    EXPECT_EQ(database->TableExists(c.table), c.exists);
    EXPECT_EQ(database->Connected(), c.connected);
    database->Close();
  }
}

}  // namespace
}  // namespace vl::testing
