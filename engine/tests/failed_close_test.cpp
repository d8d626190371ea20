// An explicit close whose final write fails: a table opened outside any
// command takes thousands of appends that nothing has committed yet, and
// the close of the table (or of the database, which closes its tables)
// must write them. When the disk refuses a write of that close, the close
// raises the store's failure with the disk's cause, as a commit does; the
// table ends closed all the same, nothing of the unwritten change is kept,
// and the reopened file holds its last commit.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <ostream>
#include <memory>
#include <string>

#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "platform/clock.h"
#include "platform/io_faults/io_faults.h"
#include "store/disk_file.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

namespace io = vl::io_faults;

constexpr const char* kDatabase = "CLOSING";
constexpr int32_t kCommittedRows = 10;
constexpr int32_t kAppendedRows = 3000;
constexpr size_t kMemoSize = 4096;

// What a table holds: K -> the size of its memo.
using Content = std::map<int32_t, size_t>;

// A memo that compresses little, different for each k.
std::string Memo(int32_t k) {
  std::string out(kMemoSize, '\0');
  uint32_t x = static_cast<uint32_t>(k) * 2654435761u + 1;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>('a' + x % 26);
  }
  return out;
}

struct CloseFaultCase {
  const char* name;
  bool close_table_first;  // else the database's close closes the table
  bool persistent;
  int64_t fail_at;  // the counted step of the close that fails
};

void PrintTo(const CloseFaultCase& c, std::ostream* out) { *out << c.name; }

class FailedCloseTest : public ::testing::TestWithParam<CloseFaultCase> {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    path_ = dir_ / "vault.qdb";
    OpenDatabase();
    {
      TQuorTable maker;
      maker.SetDatabaseName(kDatabase);
      maker.SetTableName("T");
      maker.FieldDefs().Add("K", ftInteger);
      maker.FieldDefs().Add("M", ftMemo);
      maker.IndexDefs().Add("ByK", "K", {ixUnique});
      maker.CreateTable();
    }
    OpenTable();
    Append(1, kCommittedRows);
    database_->CommitChanges();
    CloseAll();
    committed_ = ReadFile();
    ASSERT_EQ(committed_.size(), static_cast<size_t>(kCommittedRows));
  }
  void TearDown() override {
    io::Disarm();
    table_.reset();
    database_.reset();
    ShutDownTableEngine();
  }

  void OpenDatabase() {
    database_ = std::make_unique<TQuorDatabase>();
    database_->SetDatabaseName(kDatabase);
    database_->SetDatabaseFileName(path_);
    database_->SetPassword("pw");
    database_->Open();
  }
  void OpenTable() {
    table_ = std::make_unique<TQuorTable>();
    table_->SetDatabaseName(kDatabase);
    table_->SetTableName("T");
    table_->Open();
  }
  void CloseAll() {
    if (table_) table_->Close();
    table_.reset();
    if (database_) database_->Close();
    database_.reset();
  }
  void Append(int32_t first, int32_t last) {
    for (int32_t k = first; k <= last; ++k) {
      table_->Append();
      table_->FieldByName("K").SetAsInteger(k);
      table_->FieldByName("M").SetAsString(Memo(k));
      table_->Post();
    }
  }
  Content ReadFile() {
    OpenDatabase();
    OpenTable();
    Content out;
    for (table_->First(); !table_->Eof(); table_->Next()) {
      const std::string memo = table_->FieldByName("M").AsString();
      const int32_t k = table_->FieldByName("K").AsInteger();
      EXPECT_EQ(memo, Memo(k)) << "K = " << k;
      out[k] = memo.size();
    }
    CloseAll();
    return out;
  }

  faults::TTempDir dir_{faults::MemoryBackedBase()};
  std::string path_;
  std::unique_ptr<TQuorDatabase> database_;
  std::unique_ptr<TQuorTable> table_;
  Content committed_;
};

TEST_P(FailedCloseTest, TheCloseRaisesTheDisksCauseAndTheFileKeepsItsLastCommit) {
  const CloseFaultCase& c = GetParam();
  {
    // The clock stands still: no header is written and committed during
    // the appends (at most once a second), and the log flushes by its
    // entry and byte limits only, so that all the appends wait for the
    // close and its writes are the same on every run.
    ManualClock clock(0);
    OpenDatabase();
    OpenTable();
    Append(kCommittedRows + 1, kCommittedRows + kAppendedRows);
  }
  ClearLastDiskError();
  std::string failure;
  {
    io::TIoFaultPlan plan;
    plan.folder = dir_.Path();
    plan.fail_at = c.fail_at;
    plan.error = ENOSPC;
    plan.persistent = c.persistent;
    io::TIoFaultScope faults(plan);
    try {
      if (c.close_table_first) {
        table_->Close();
      } else {
        database_->Close();
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    ASSERT_TRUE(faults.Injected()) << "the close wrote " << faults.Steps() << " steps";
  }
  EXPECT_FALSE(failure.empty()) << "the close returned as if all was saved";
  EXPECT_EQ(LastDiskError(), ENOSPC) << failure;
  // Closed all the same: nothing of the table stays open to be written later.
  EXPECT_FALSE(table_->Active());
  // A failed table close leaves the database's close nothing more to say.
  if (c.close_table_first) {
    EXPECT_NO_THROW(database_->Close());
  }
  EXPECT_FALSE(database_->Connected());
  table_.reset();
  database_.reset();
  EXPECT_EQ(ReadFile(), committed_) << failure;
  EXPECT_FALSE(faults::Exists(path_ + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedCloseTest,
    ::testing::Values(CloseFaultCase{"TableFullDisk", true, true, 50},
                      CloseFaultCase{"TableFullDiskOnce", true, false, 50},
                      CloseFaultCase{"TableFirstWrite", true, true, 1},
                      CloseFaultCase{"DatabaseFullDisk", false, true, 50},
                      CloseFaultCase{"DatabaseFullDiskOnce", false, false, 50},
                      CloseFaultCase{"DatabaseFirstWrite", false, false, 1}),
    [](const ::testing::TestParamInfo<CloseFaultCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace vl
