// A change made outside any command (an insert, an edit or a delete through
// a dataset) that meets a failed write of the store: the change raises the
// disk's cause and leaves nothing of itself in the table. A Post's dataset
// stays in its insert or edit, as any failed Post leaves it, with its row
// in no view of the table; Cancel then shows the rows as they were; a
// retried Post raises the store's refusal; and after the caller's discard
// the reopened file holds its last commit.
//
// The write is driven by the table log's age rule on a clock the test sets
// (the log holds an older change, due once a second has passed), so the
// change under test is the one that meets the failure, however busy the
// machine.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/engine_state.h"
#include "engine/quor_table.h"
#include "engine/tests/open_table.h"
#include "platform/clock.h"
#include "platform/io_faults/io_faults.h"
#include "store/disk_file.h"
#include "store/page_file.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

namespace io = vl::io_faults;

constexpr const char* kDatabase = "FAILCHG";
constexpr int32_t kRows = 5;

// K -> N of every row a table shows, and M ("" when not read).
using Content = std::map<int32_t, std::pair<int32_t, std::string>>;

enum class TChange { Insert, Edit, Delete };

struct FailedChangeCase {
  const char* name;
  TChange change;
  int error;
  bool persistent;
};

void PrintTo(const FailedChangeCase& c, std::ostream* out) { *out << c.name; }

class FailedChangeTest : public ::testing::TestWithParam<FailedChangeCase> {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    folder_ = dir_ / "store";
    std::filesystem::create_directories(folder_);
    path_ = folder_ + "/vault.qdb";
    OpenDatabase();
    {
      TQuorTable maker;
      maker.SetDatabaseName(kDatabase);
      maker.SetTableName("T");
      maker.FieldDefs().Add("K", ftInteger);
      maker.FieldDefs().Add("N", ftInteger);
      maker.FieldDefs().Add("M", ftMemo);
      maker.IndexDefs().Add("ByK", "K", {ixUnique});
      maker.CreateTable();
    }
    {
      std::unique_ptr<TQuorTable> t = OpenT();
      for (int32_t k = 1; k <= kRows; ++k) {
        t->Append();
        Put(*t, k, k, Memo(k, k));
      }
      database_->CommitChanges();
    }
    CloseDatabase();
  }
  void TearDown() override {
    io::Disarm();
    reader_.reset();
    table_.reset();
    CloseDatabase();
    ShutDownTableEngine();
  }

  void OpenDatabase() {
    database_ = std::make_unique<TQuorDatabase>();
    database_->SetDatabaseName(kDatabase);
    database_->SetDatabaseFileName(path_);
    database_->Open();
  }
  void CloseDatabase() {
    if (database_) database_->Close();
    database_.reset();
  }
  static std::unique_ptr<TQuorTable> OpenT() { return testing::OpenTable(kDatabase, "T"); }
  static std::string Memo(int32_t k, int32_t n) {
    return "memo " + std::to_string(k) + "/" + std::to_string(n);
  }
  static void Put(TQuorTable& t, int32_t k, int32_t n, const std::string& memo) {
    t.FieldByName("K").SetAsInteger(k);
    t.FieldByName("N").SetAsInteger(n);
    t.FieldByName("M").SetAsString(memo);
    t.Post();
  }
  static void GoTo(TQuorTable& t, int32_t k) {
    ASSERT_TRUE(t.Locate("K", Variant(k), {})) << "K = " << k;
  }
  // The memos are read only where the store can be read: after its
  // failure it refuses until opened again, and the records are read from
  // the table's memory.
  static Content Read(TQuorTable& t, bool memos) {
    Content content;
    for (t.First(); !t.Eof(); t.Next()) {
      content[t.FieldByName("K").AsInteger()] = {
          t.FieldByName("N").AsInteger(), memos ? t.FieldByName("M").AsString() : ""};
    }
    return content;
  }
  static Content Committed(bool memos) {
    Content content;
    for (int32_t k = 1; k <= kRows; ++k) content[k] = {k, memos ? Memo(k, k) : ""};
    return content;
  }

  // The case's change: a new row 6, or row 3 edited or deleted.
  static void Change(TQuorTable& t, TChange change) {
    switch (change) {
      case TChange::Insert:
        t.Append();
        Put(t, kRows + 1, 60, Memo(kRows + 1, 60));
        break;
      case TChange::Edit:
        // N alone: a memo written in an edit reads the old one first, and
        // that read writes the log out before the change.
        GoTo(t, 3);
        t.Edit();
        t.FieldByName("N").SetAsInteger(30);
        t.Post();
        break;
      case TChange::Delete:
        GoTo(t, 3);
        t.Delete();
        break;
    }
  }

  faults::TTempDir dir_{faults::MemoryBackedBase()};
  std::string folder_;
  std::string path_;
  std::unique_ptr<TQuorDatabase> database_;
  std::unique_ptr<TQuorTable> table_;
  std::unique_ptr<TQuorTable> reader_;
};

TEST_P(FailedChangeTest, TheChangeThatMeetsTheFailureLeavesNothingOfItself) {
  const FailedChangeCase& c = GetParam();
  ManualClock clock;
  OpenDatabase();
  table_ = OpenT();
  reader_ = OpenT();
  EXPECT_EQ(Read(*table_, true), Committed(true));
  EXPECT_EQ(Read(*reader_, true), Committed(true));
  // An earlier change, held in the table's log (outside a command nothing
  // commits it yet; reading a memo would write the log out); a second
  // later the log is due at the next change.
  GoTo(*table_, 1);
  table_->Edit();
  Put(*table_, 1, 100, Memo(1, 100));
  Content shown = Committed(false);
  shown[1].first = 100;
  clock.Advance(1001);

  ClearLastDiskError();
  {
    io::TIoFaultPlan plan;
    plan.folder = folder_;
    plan.fail_at = 1;
    plan.error = c.error;
    plan.persistent = c.persistent;
    io::TIoFaultScope faults(plan);
    EXPECT_ANY_THROW(Change(*table_, c.change));
    EXPECT_TRUE(faults.Injected());
  }
  EXPECT_EQ(LastDiskError(), c.error);

  // The dataset is left as a failed Post or Delete leaves it, with its row
  // in no view of the table.
  const TDataSetState expected_state = c.change == TChange::Insert ? dsInsert
                                       : c.change == TChange::Edit ? dsEdit
                                                                   : dsBrowse;
  EXPECT_EQ(table_->State(), expected_state);
  EXPECT_EQ(table_->DataManager()->RecordCount(), kRows);
  EXPECT_EQ(table_->RecordCount(), kRows);
  reader_->Refresh();
  EXPECT_EQ(Read(*reader_, false), shown);

  // A retry meets the store's refusal, not the row the change left behind.
  if (c.change == TChange::Delete) {
    GoTo(*table_, 3);
    EXPECT_THROW(table_->Delete(), EStoreNeedsReopen);
  } else {
    EXPECT_THROW(table_->Post(), EStoreNeedsReopen);
    table_->Cancel();
    EXPECT_EQ(table_->State(), dsBrowse);
  }
  EXPECT_EQ(table_->DataManager()->RecordCount(), kRows);
  if (c.change != TChange::Insert) {
    // The cursor's record shows what it held before the change.
    EXPECT_EQ(table_->FieldByName("K").AsInteger(), 3);
    EXPECT_EQ(table_->FieldByName("N").AsInteger(), 3);
  }
  EXPECT_EQ(table_->RecordCount(), kRows);
  EXPECT_EQ(Read(*table_, false), shown);

  // The program's failure path: the changes given up, the tables and the
  // database closed; nothing of it may raise.
  EXPECT_NO_THROW({
    DiscardDataManagerChanges(*database_->Manager());
    reader_.reset();
    table_.reset();
    CloseDatabase();
  });
  OpenDatabase();
  table_ = OpenT();
  EXPECT_EQ(Read(*table_, true), Committed(true));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedChangeTest,
    ::testing::Values(FailedChangeCase{"InsertFullDisk", TChange::Insert, ENOSPC, true},
                      FailedChangeCase{"InsertOneShotDiskError", TChange::Insert, EIO, false},
                      FailedChangeCase{"EditFullDisk", TChange::Edit, ENOSPC, true},
                      FailedChangeCase{"EditOneShotDiskError", TChange::Edit, EIO, false},
                      FailedChangeCase{"DeleteFullDisk", TChange::Delete, ENOSPC, true},
                      FailedChangeCase{"DeleteOneShotDiskError", TChange::Delete, EIO, false}),
    [](const ::testing::TestParamInfo<FailedChangeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vl
