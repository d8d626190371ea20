// An UPDATE of every row of a table large enough that its log writes pages
// before the statement's commit, with a write of those pages failing: the
// statement stops with the failure (the disk's cause kept for the message
// that names it) instead of going on row by row over a store that takes
// nothing more, and the file, after the caller's discard and a reopen,
// holds exactly its last commit.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/engine_state.h"
#include "engine/tests/wide_table_file.h"
#include "platform/io_faults/io_faults.h"
#include "sql/quor_query.h"
#include "store/disk_file.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
namespace io = vl::io_faults;
using testing::WideTableFile;

struct FaultCase {
  const char* name;
  int error;
  bool persistent;
  bool partial;
  int64_t fail_at;
};

class StatementIoErrorTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  static void SetUpTestSuite() {
    InitCollation("en_US");
    seed_dir_ = new faults::TTempDir(faults::MemoryBackedBase());
    WideTableFile maker;
    maker.Make(*seed_dir_ / "seed.qdb");
    ShutDownTableEngine();
  }
  static void TearDownTestSuite() {
    delete seed_dir_;
    seed_dir_ = nullptr;
  }
  void TearDown() override {
    io::Disarm();
    file_.CloseDatabase();
    ShutDownTableEngine();
  }

  static faults::TTempDir* seed_dir_;
  faults::TTempDir dir_{faults::MemoryBackedBase()};
  WideTableFile file_;
};

faults::TTempDir* StatementIoErrorTest::seed_dir_ = nullptr;

TEST_P(StatementIoErrorTest, AnUpdateStopsAtTheFailureAndTheFileKeepsItsLastCommit) {
  InitCollation("en_US");
  const FaultCase& c = GetParam();
  const std::string folder = dir_ / "store";
  fs::create_directories(folder);
  const std::string path = folder + "/vault.qdb";
  fs::copy_file(*seed_dir_ / "seed.qdb", path);
  const auto before = file_.Sum(path);

  file_.OpenDatabase(path);
  TQuorQuery query;
  query.SetDatabaseName(WideTableFile::kDatabase);
  query.SetSQL("UPDATE T SET N = N + 7, S = 'changed'");
  ClearLastDiskError();
  std::string failure;
  {
    io::TIoFaultPlan plan;
    plan.folder = folder;
    plan.fail_at = c.fail_at;
    plan.error = c.error;
    plan.persistent = c.persistent;
    plan.partial = c.partial;
    io::TIoFaultScope faults(plan);
    try {
      query.ExecSQL();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    EXPECT_TRUE(faults.Injected()) << "the statement wrote nothing before its commit";
  }
  ASSERT_FALSE(failure.empty()) << "the statement ran to its end";
  // Stopped where the log first wrote, not after every row.
  EXPECT_LT(query.RowsAffected(), WideTableFile::kRows) << failure;
  EXPECT_EQ(LastDiskError(), c.error) << failure;
  EXPECT_NO_THROW({
    DiscardDataManagerChanges(*file_.Database().Manager());
    query.Close();
    file_.CloseDatabase();
  });
  EXPECT_EQ(file_.Sum(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StatementIoErrorTest,
    ::testing::Values(FaultCase{"FullDiskFifthStep", ENOSPC, true, false, 5},
                      FaultCase{"FailingDiskTenthStep", EIO, true, false, 10},
                      FaultCase{"SizeLimitFirstStep", EFBIG, true, false, 1},
                      FaultCase{"HalfWrittenSixtiethStep", ENOSPC, true, true, 60},
                      FaultCase{"OneShotFifthStep", EIO, false, false, 5}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
