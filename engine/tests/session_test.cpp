/*
 * Checks how sessions are found by name, how their locks nest, and how they open, keep and release
 * databases, against a folder made for each test. Some tests use the shared default session,
 * others a session local to the test. A session frees its temporary databases but only closes
 * those declared by a caller.
 */
#include "engine/session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/tbl_exception.h"
#include "engine/database.h"
#include "engine/engine_state.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name in the path keep concurrent runs out of each other's folder.
    folder_ = fs::temp_directory_path() /
              ("vl_session_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Open databases are closed before the engine stops and their folder is removed.
    DefaultSession().SetActive(false);
    ShutDownTableEngine();
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

TEST_F(SessionTest, NamesFindSessionsAndTheEmptyNameIsTheDefault) {
  EXPECT_EQ(FindSession(""), &DefaultSession());
  EXPECT_EQ(FindSession("default"), &DefaultSession());
  EXPECT_TRUE(DefaultSession().IsDefault());
  TQuorSession worker("Worker");
  EXPECT_FALSE(worker.IsDefault());
  EXPECT_EQ(&GetSession("WORKER"), &worker);
  try {
    GetSession("Nobody");
    FAIL();
  } catch (const QTblException& e) {
    EXPECT_EQ(e.NativeError(), 1072);
  }
  TQuorSession other("Other");
  try {
    // Names are compared without regard to case, so "worker" clashes with the live session
    // "Worker".
    other.SetSessionName("worker");
    FAIL();
  } catch (const QTblException& e) {
    EXPECT_EQ(e.NativeError(), 1075);
  }
  TQuorSession unnamed;
  EXPECT_THROW(unnamed.SetActive(true), QTblException);  // 1076
  worker.SetActive(true);
  EXPECT_TRUE(DefaultSession().Active());  // activated first
  EXPECT_THROW(worker.SetSessionName("Renamed"), QTblException);  // 1073
}

TEST_F(SessionTest, LockingNestsPerSessionAndActivates) {
  TQuorSession session("Nested");
  {
    TSessionLock outer(session);
    EXPECT_TRUE(session.Active());
    TSessionLock inner(session);
    // Each guard adds one level and its destructor takes one off, so the depth is 0 after the
    // block.
    EXPECT_EQ(session.LockDepth(), 2);
  }
  EXPECT_EQ(session.LockDepth(), 0);
  // A failed activation leaves the lock free again.
  TQuorSession unnamed;
  EXPECT_THROW(unnamed.LockSession(), QTblException);
  EXPECT_EQ(unnamed.LockDepth(), 0);
  TSessionLock again(session);
}

TEST_F(SessionTest, TemporaryDatabasesComeAndGoWithTheirReferences) {
  TQuorSession& session = DefaultSession();
  session.SetKeepConnections(false);
  const std::string folder = folder_.string();
  TQuorDatabase* database = session.OpenDatabase(folder, "");
  ASSERT_TRUE(database->Connected());
  EXPECT_TRUE(database->TemporaryDatabase());
  EXPECT_EQ(session.OpenDatabase(folder, ""), database);  // found again by name
  EXPECT_EQ(database->RefCount(), 2);
  session.CloseDatabase(database);
  // Two opens and one close leave one reference, so the database is still listed.
  ASSERT_EQ(session.Databases().size(), 1u);
  session.CloseDatabase(database);  // the last reference frees it
  EXPECT_TRUE(session.Databases().empty());

  TQuorDatabase* memory = session.OpenDatabase("memory", "");
  EXPECT_TRUE(memory->DatabaseInMemory());
  session.SetKeepConnections(true);
  TQuorDatabase* kept = session.OpenDatabase(folder, "");
  session.CloseDatabase(kept);
  EXPECT_TRUE(kept->Connected());  // kept until the session ends
  // Ends the kept database, whose only reference was closed, and the memory database, which was
  // not closed here.
  session.SetActive(false);
  EXPECT_TRUE(session.Databases().empty());

  // A failing open leaves no temporary database behind.
  EXPECT_THROW(session.OpenDatabase((folder_ / "gone").string(), ""), Exception);
  EXPECT_TRUE(session.Databases().empty());
}

TEST_F(SessionTest, DeactivatingClosesDeclaredDatabases) {
  TQuorSession session("Owner");
  TQuorDatabase declared(&session);
  declared.SetDatabaseName(folder_.string());
  std::vector<TQuorSession::TDBNotifyEvent> events;
  session.OnDBNotify = [&](TQuorSession::TDBNotifyEvent e, TQuorDatabase*) { events.push_back(e); };
  declared.Open();
  session.SetActive(false);
  EXPECT_FALSE(declared.Connected());
  // A declared database belongs to its owner: deactivation closes it but leaves it listed.
  EXPECT_EQ(session.Databases().size(), 1u);
  EXPECT_EQ(events, (std::vector<TQuorSession::TDBNotifyEvent>{TQuorSession::dbOpen,
                                                                TQuorSession::dbClose}));
  // The handler writes to events, which is destroyed before declared and session, so it is removed
  // before their destructors run.
  session.OnDBNotify = nullptr;
}

}  // namespace
}  // namespace vl
