// What DiscardDataManagerChanges gives up stays given up: readers that were
// open, a table opened again before the database is, and the file after a
// close and a reopen all show the last commit, never the discarded change.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/collation.h"
#include "engine/command_scope.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "store/page_file.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

constexpr int32_t kRows = 100;

struct DiscardCase {
  const char* name;
  // The table was changed and committed earlier in the same connection
  // (the discarded change then lies in memory alone, and the store stays
  // usable); otherwise the discarded change is the first since the open,
  // its index mark reached the store, and the store must be opened again.
  bool committed_before;
  // The discarded change also adds a record and deletes one.
  bool add_and_delete;
};

class DiscardChangesTest : public ::testing::TestWithParam<DiscardCase> {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    path_ = dir_ / "vault.qdb";
    OpenDatabase();
    {
      TQuorTable maker;
      maker.SetDatabaseName("DISC");
      maker.SetTableName("T");
      maker.FieldDefs().Add("K", ftInteger);
      maker.FieldDefs().Add("N", ftInteger);
      maker.IndexDefs().Add("ByK", "K", {ixUnique});
      maker.CreateTable();
    }
    seeder_ = OpenT();
    for (int32_t k = 1; k <= kRows; ++k) {
      seeder_->Append();
      seeder_->FieldByName("K").SetAsInteger(k);
      seeder_->FieldByName("N").SetAsInteger(0);
      seeder_->Post();
    }
    database_->CommitChanges();
    if (!GetParam().committed_before) {
      seeder_.reset();
      database_->Close();
      OpenDatabase();
    }
  }
  void TearDown() override {
    seeder_.reset();
    if (database_) database_->Close();
    database_.reset();
    ShutDownTableEngine();
  }

  void OpenDatabase() {
    database_ = std::make_unique<TQuorDatabase>();
    database_->SetDatabaseName("DISC");
    database_->SetDatabaseFileName(path_);
    database_->Open();
  }
  static std::unique_ptr<TQuorTable> OpenT() {
    auto table = std::make_unique<TQuorTable>();
    table->SetDatabaseName("DISC");
    table->SetTableName("T");
    table->Open();
    return table;
  }
  // "sum of N / rows / largest K" as the table shows it.
  static std::string Shown(TQuorTable& t) {
    int64_t sum = 0;
    int32_t rows = 0, last = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      sum += t.FieldByName("N").AsInteger();
      last = std::max(last, t.FieldByName("K").AsInteger());
      ++rows;
    }
    return std::to_string(sum) + " / " + std::to_string(rows) + " / " + std::to_string(last);
  }

  // The discarded change lies in the log alone, where a store that stays
  // usable needs it: a change made late (a loaded machine) would let the
  // log's age rule write it into the store. The clock stands still.
  ManualClock clock_;
  faults::TTempDir dir_{faults::MemoryBackedBase()};
  std::string path_;
  std::unique_ptr<TQuorDatabase> database_;
  // Keeps the table open from its seeding on, when it stays open.
  std::unique_ptr<TQuorTable> seeder_;
};

TEST_P(DiscardChangesTest, NoReaderAndNoLaterCommitSeesTheDiscardedChange) {
  const DiscardCase& c = GetParam();
  const std::string last_commit = "0 / 100 / 100";
  std::unique_ptr<TQuorTable> reader = OpenT();
  ASSERT_EQ(Shown(*reader), last_commit);
  std::unique_ptr<TQuorTable> writer = OpenT();
  try {
    TCommandScope command;
    for (writer->First(); !writer->Eof(); writer->Next()) {
      writer->Edit();
      writer->FieldByName("N").SetAsInteger(1);
      writer->Post();
    }
    if (c.add_and_delete) {
      writer->Append();
      writer->FieldByName("K").SetAsInteger(kRows + 1);
      writer->FieldByName("N").SetAsInteger(1);
      writer->Post();
      writer->First();
      writer->Delete();
    }
    throw Exception("the command fails");
  } catch (const Exception&) {
    DiscardDataManagerChanges(*database_->Manager());
  }
  if (c.committed_before) {
    reader->Refresh();
    EXPECT_EQ(Shown(*reader), last_commit) << "a reader after Refresh";
    std::unique_ptr<TQuorTable> again = OpenT();
    EXPECT_EQ(Shown(*again), last_commit) << "a table opened after the discard";
    EXPECT_EQ(Shown(*reader), last_commit) << "a reader after that open";
  } else {
    // The store refuses until it is opened again, and so does the table.
    EXPECT_THROW(
        {
          reader->Refresh();
          Shown(*reader);
        },
        EStoreNeedsReopen);
    EXPECT_THROW(OpenT(), EStoreNeedsReopen);
  }
  reader.reset();
  writer.reset();
  seeder_.reset();
  database_->Close();
  OpenDatabase();
  EXPECT_EQ(Shown(*OpenT()), last_commit) << "the file reopened";
}

INSTANTIATE_TEST_SUITE_P(
    Discards, DiscardChangesTest,
    ::testing::Values(DiscardCase{"EditsInMemory", true, false},
                      DiscardCase{"EditsAddAndDeleteInMemory", true, true},
                      DiscardCase{"EditsWithTheStoreToReopen", false, false},
                      DiscardCase{"EditsAddAndDeleteWithTheStoreToReopen", false, true}),
    [](const ::testing::TestParamInfo<DiscardCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
