// An UPDATE of every row of a table large enough that its log writes pages
// before the statement's commit, with a write of those pages failing: the
// statement stops with the failure (the disk's cause kept for the message
// that names it) instead of going on row by row over a store that takes
// nothing more, and the file, after the caller's discard and a reopen,
// holds exactly its last commit.
#include <gtest/gtest.h>

#include <cerrno>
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

namespace io = vl::io_faults;
using testing::WideFaultCase;
using testing::WideTableConditions;
using testing::WideTableFile;

class StatementIoErrorTest : public ::testing::TestWithParam<WideFaultCase> {
 protected:
  void TearDown() override {
    io::Disarm();
    file_.CloseDatabase();
    ShutDownTableEngine();
  }

  WideTableConditions conditions_;
  faults::TTempDir dir_{faults::MemoryBackedBase()};
  WideTableFile file_;
};

TEST_P(StatementIoErrorTest, AnUpdateStopsAtTheFailureAndTheFileKeepsItsLastCommit) {
  InitCollation("en_US");
  const WideFaultCase& c = GetParam();
  const std::string folder = dir_ / "store";
  const std::string path = WideTableFile::CopyOfMade(folder);
  const auto before = file_.Sum(path);

  file_.OpenDatabase(path);
  TQuorQuery query;
  query.SetDatabaseName(WideTableFile::kDatabase);
  query.SetSQL("UPDATE T SET N = N + 7, S = 'changed'");
  ClearLastDiskError();
  std::string failure;
  {
    io::TIoFaultScope faults(c.Plan(folder));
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
    ::testing::Values(WideFaultCase{"FullDiskFifthStep", ENOSPC, true, false, 5},
                      WideFaultCase{"FailingDiskTenthStep", EIO, true, false, 10},
                      WideFaultCase{"SizeLimitFirstStep", EFBIG, true, false, 1},
                      WideFaultCase{"HalfWrittenTwelfthStep", ENOSPC, true, true, 12},
                      WideFaultCase{"OneShotFifthStep", EIO, false, false, 5}),
    testing::WideFaultCaseName);

}  // namespace
}  // namespace vl
