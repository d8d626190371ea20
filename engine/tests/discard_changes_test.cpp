// What DiscardDataManagerChanges gives up stays given up: readers that were
// open, a table opened again before the database is, and the file after a
// close and a reopen all show the last commit, never the discarded change.
// Readers that looked at the table inside the discarded command follow the
// last commit and the changes made after the discard, never a stale view.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/collation.h"
#include "engine/command_scope.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "store/page_file.h"
#include "store/plain_file_system.h"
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

// Table T (K integer, unique index ByK; N integer) of kRows rows K = 1 ..
// kRows, N = 0, committed in a database file. With committed_before the
// seeding table stays open (the discarded change then lies in memory alone
// and the store stays usable); otherwise the database is opened again.
class DiscardFixture : public ::testing::Test {
 protected:
  void Seed(bool committed_before) {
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
    if (!committed_before) {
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

class DiscardChangesTest : public DiscardFixture,
                           public ::testing::WithParamInterface<DiscardCase> {
 protected:
  void SetUp() override { Seed(GetParam().committed_before); }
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

// One change made inside a command that is then discarded, and one after
// the discard. The second must not bring the table's change counter back to
// a value that a reader saw inside the command (the reader would take its
// stale list for current), and a dataset that was open through the discard
// writes its changes to the file as any other does.
enum class CommandChange { kEditMovesARow, kAppend, kDelete };

struct ReaderCase {
  const char* name;
  CommandChange change;
  // The change after the discard is made by the dataset that made the
  // discarded one (still open), else by one opened after the discard.
  bool later_by_open_writer;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class DiscardReaderTest : public DiscardFixture,
                          public ::testing::WithParamInterface<ReaderCase> {
 protected:
  void SetUp() override { Seed(true); }

  // The rows as "K=N" in the dataset's order.
  static std::vector<std::string> Rows(TQuorTable& t) {
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      rows.push_back(std::to_string(t.FieldByName("K").AsInteger()) + "=" +
                     std::to_string(t.FieldByName("N").AsInteger()));
    }
    return rows;
  }
  static void MoveToK(TQuorTable& t, int32_t k) {
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("K").AsInteger() == k) return;
    }
    FAIL() << "no row K = " << k;
  }
};

TEST_P(DiscardReaderTest, AReaderThatLookedInsideTheCommandShowsTheLastCommitAndLaterChanges) {
  // Filtered and ordered by K: the reader keeps a list of its own.
  std::unique_ptr<TQuorTable> reader = OpenT();
  reader->SetIndexName("ByK");
  reader->SetFilter("N >= 0");
  reader->SetFiltered(true);
  std::unique_ptr<TQuorTable> writer = OpenT();
  std::vector<std::string> inside;
  {
    TCommandScope command;
    switch (GetParam().change) {
      case CommandChange::kEditMovesARow:
        MoveToK(*writer, 1);
        writer->Edit();
        writer->FieldByName("K").SetAsInteger(1000);
        writer->Post();
        break;
      case CommandChange::kAppend:
        writer->Append();
        writer->FieldByName("K").SetAsInteger(kRows + 1);
        writer->FieldByName("N").SetAsInteger(0);
        writer->Post();
        break;
      case CommandChange::kDelete:
        writer->First();
        writer->Delete();
        break;
    }
    inside = Rows(*reader);
    // Left without Commit: the command failed.
  }
  DiscardDataManagerChanges(*database_->Manager());
  ASSERT_FALSE(database_->Manager()->GetFileSystem(kFileStoreDisk)->NeedsReopen())
      << "the command wrote to the store before the discard";

  // A change after the discard, committed: by the open writer (no dataset
  // connects again before the file is closed), or by a dataset opened since.
  std::unique_ptr<TQuorTable> later;
  if (!GetParam().later_by_open_writer) later = OpenT();
  TQuorTable& changer = later ? *later : *writer;
  MoveToK(changer, 50);
  changer.Edit();
  changer.FieldByName("N").SetAsInteger(5);
  changer.Post();
  database_->CommitChanges();

  std::vector<std::string> expected;
  for (int32_t k = 1; k <= kRows; ++k) expected.push_back(std::to_string(k) + (k == 50 ? "=5" : "=0"));
  ASSERT_NE(inside, expected) << "the reader saw the change inside the command";
  EXPECT_EQ(Rows(*reader), expected) << "the reader open through the discard";
  EXPECT_EQ(Rows(*writer), expected) << "the writer of the discarded change";
  if (later) {
    EXPECT_EQ(Rows(*later), expected) << "a dataset opened after the discard";
  }
  reader.reset();
  writer.reset();
  later.reset();
  seeder_.reset();
  database_->Close();
  OpenDatabase();
  std::unique_ptr<TQuorTable> reopened = OpenT();
  reopened->SetIndexName("ByK");
  EXPECT_EQ(Rows(*reopened), expected) << "the file reopened";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DiscardReaderTest,
    ::testing::Values(
        ReaderCase{"EditMovesARow", CommandChange::kEditMovesARow, false},
        ReaderCase{"Append", CommandChange::kAppend, false},
        ReaderCase{"Delete", CommandChange::kDelete, false},
        ReaderCase{"EditMovesARowThenTheOpenWriterEdits", CommandChange::kEditMovesARow, true},
        ReaderCase{"AppendThenTheOpenWriterEdits", CommandChange::kAppend, true},
        ReaderCase{"DeleteThenTheOpenWriterEdits", CommandChange::kDelete, true}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// A dataset open through the discard that changes nothing leaves nothing to
// write: closing the file then keeps its bytes (a Cancel keeps the file as
// it was).
TEST_F(DiscardReaderTest, AClosedFileKeepsItsBytesWhenNothingChangedAfterTheDiscard) {
  const auto bytes = [this] {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::unique_ptr<TQuorTable> writer = OpenT();
  const std::string before = bytes();
  {
    TCommandScope command;
    writer->First();
    writer->Delete();
  }
  DiscardDataManagerChanges(*database_->Manager());
  ASSERT_FALSE(database_->Manager()->GetFileSystem(kFileStoreDisk)->NeedsReopen())
      << "the command wrote to the store before the discard";
  writer.reset();
  seeder_.reset();
  database_->Close();
  EXPECT_TRUE(bytes() == before);
}

}  // namespace
}  // namespace vl
