// A command whose writes fail half-way through (the table's log flushing
// pages before the command's commit): the change that met the failure
// raises it, every later call that needs the store raises at once, the
// disk's cause stays known, and the file, after the caller's discard and a
// reopen, holds exactly its last commit. The cases with a late post have
// the clock jump past the log's age limit once, as on a loaded machine:
// the command still writes before its commit.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "base/buffer_log_array.h"
#include "base/collation.h"
#include "engine/command_scope.h"
#include "engine/data_manager.h"
#include "engine/engine_state.h"
#include "engine/tests/wide_table_file.h"
#include "platform/io_faults/io_faults.h"
#include "store/disk_file.h"
#include "store/page_file.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

namespace io = vl::io_faults;
using testing::WideFaultCase;
using testing::WideTableConditions;
using testing::WideTableFile;

struct FailedStoreCase {
  WideFaultCase fault;
  // Before this post (1-based) the clock jumps past the log's age limit;
  // 0: it stands still.
  int32_t late_post = 0;
};

std::string FailedStoreCaseName(const ::testing::TestParamInfo<FailedStoreCase>& info) {
  return info.param.fault.name;
}

class FailedStoreTest : public ::testing::TestWithParam<FailedStoreCase> {
 protected:
  void SetUp() override {
    InitCollation("en_US");
    folder_ = dir_ / "store";
    path_ = WideTableFile::CopyOfMade(folder_);
    before_ = file_.Sum(path_);
    ASSERT_EQ(before_.second, WideTableFile::kRows);
  }
  void TearDown() override {
    io::Disarm();
    table_.reset();
    file_.CloseDatabase();
    ShutDownTableEngine();
  }

  // The program's failure path: the changes given up, the table and the
  // database closed; nothing of it may raise.
  void GiveUp() {
    EXPECT_NO_THROW({
      DiscardDataManagerChanges(*file_.Database().Manager());
      table_.reset();
      file_.CloseDatabase();
    });
  }

  // Leaves the edit of a failed Post; its window may need records that the
  // failed store no longer gives.
  void CancelEdit() {
    if (table_->State() == dsBrowse) return;
    try {
      table_->Cancel();
    } catch (const EStoreNeedsReopen&) {
    }
  }

  // Adds 7 to N of every row, a Post each, inside one command, with the
  // case's fault armed; fails the test when a Post succeeds after the
  // fault fired. The message of the failure ("" when nothing raised).
  std::string ChangeEveryRow(const FailedStoreCase& c) {
    io::TIoFaultScope faults(c.fault.Plan(folder_));
    int32_t posts_after_fault = 0;
    int32_t post = 0;
    try {
      for (table_->First(); !table_->Eof(); table_->Next()) {
        if (++post == c.late_post) conditions_.clock.Advance(TtvBufferLogArray::kMaxAgeMs + 1);
        table_->Edit();
        table_->FieldByName("N").SetAsInteger(table_->FieldByName("N").AsInteger() + 7);
        table_->Post();
        if (faults.Injected() && ++posts_after_fault > 1) {
          ADD_FAILURE() << "posts go on after the fault: the store's failure was not raised";
          return "";
        }
      }
    } catch (const std::exception& e) {
      EXPECT_TRUE(faults.Injected()) << e.what();
      CancelEdit();
      return e.what();
    }
    ADD_FAILURE() << "every row was changed before the fault (" << faults.Steps()
                  << " steps): the fixture writes nothing before its commit";
    return "";
  }

  WideTableConditions conditions_;
  faults::TTempDir dir_{faults::MemoryBackedBase()};
  std::string folder_;
  std::string path_;
  WideTableFile file_;
  std::unique_ptr<TQuorTable> table_;
  std::pair<int64_t, int32_t> before_;
};

// After the failure, each of these raises the store's refusal at once and
// changes nothing.
struct LaterCall {
  const char* name;
  std::function<void(TQuorTable&)> run;
};

const std::vector<LaterCall>& LaterCalls() {
  static const std::vector<LaterCall> calls = {
      {"Post", [](TQuorTable& t) {
         t.First();
         t.Edit();
         t.FieldByName("N").SetAsInteger(-1);
         t.Post();
       }},
      {"Append", [](TQuorTable& t) {
         t.Append();
         t.FieldByName("K").SetAsInteger(-5);
         t.Post();
       }},
      {"Delete", [](TQuorTable& t) {
         t.Last();
         t.Delete();
       }},
      {"DeleteRecordIds", [](TQuorTable& t) {
         std::vector<uint32_t> ids;
         for (t.First(); !t.Eof() && ids.size() < 500; t.Next()) ids.push_back(t.GetCurrentRecordId());
         t.DeleteRecordIds(ids);
       }},
  };
  return calls;
}

TEST_P(FailedStoreTest, TheFailureStopsTheCommandAtOnceAndTheFileKeepsItsLastCommit) {
  const FailedStoreCase& c = GetParam();
  file_.OpenDatabase(path_);
  table_ = WideTableFile::OpenT();
  ClearLastDiskError();
  {
    TCommandScope command;
    const std::string failure = ChangeEveryRow(c);
    ASSERT_FALSE(failure.empty());
    EXPECT_EQ(LastDiskError(), c.fault.error) << failure;
    for (const LaterCall& call : LaterCalls()) {
      const int32_t count = table_->DataManager()->RecordCount();
      EXPECT_THROW(call.run(*table_), EStoreNeedsReopen) << call.name;
      CancelEdit();
      EXPECT_EQ(table_->DataManager()->RecordCount(), count) << call.name;
    }
    // The cause is not lost on the way to the message that names it.
    EXPECT_EQ(LastDiskError(), c.fault.error);
  }
  GiveUp();
  EXPECT_EQ(file_.Sum(path_), before_);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedStoreTest,
    ::testing::Values(
        FailedStoreCase{{"FullDiskFirstStep", ENOSPC, true, false, 1}},
        FailedStoreCase{{"FullDiskFifthStep", ENOSPC, true, false, 5}},
        FailedStoreCase{{"FailingDiskTenthStep", EIO, true, false, 10}},
        FailedStoreCase{{"SizeLimitSecondStep", EFBIG, true, false, 2}},
        FailedStoreCase{{"HalfWrittenFifthStep", ENOSPC, true, true, 5}},
        FailedStoreCase{{"OneShotThirdStep", EIO, false, false, 3}},
        FailedStoreCase{{"OneShotHalfWrittenTwelfthStep", EIO, false, true, 12}},
        // A late post early in the command, and one half-way: the log,
        // which had written nothing yet, writes what it holds there and
        // counts its entries from zero again.
        FailedStoreCase{{"FullDiskFirstStepAfterALatePost", ENOSPC, true, false, 1}, 1500},
        FailedStoreCase{{"HalfWrittenFifthStepAfterALatePost", ENOSPC, true, true, 5}, 4500}),
    FailedStoreCaseName);

}  // namespace
}  // namespace vl
