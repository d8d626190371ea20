// Closing the user file (Exit, Close File, New File) writes what its
// tables still hold after the commands' commits: at least the index file,
// which a table saves when it closes. When the disk refuses that write,
// the one message of a failed write is said, naming the file and the
// cause, and the program still quits or closes the file; the file keeps
// its last commit, every saved record in it.
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "app/tests/program_fixture.h"
#include "platform/io_faults/io_faults.h"

namespace vl {
namespace {

using io_faults::TIoFaultPlan;
using io_faults::TIoFaultScope;

// How the user closes the file.
enum class TClose { kExit, kCloseFile, kNewFile };

struct CloseCase {
  const char* name;
  TClose how;
  bool persistent;  // the disk stays full, else one write fails
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class FileCloseFailureTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    Main().show();
    file_ = NewFile("Vault", "pw");
    ASSERT_TRUE(Dm().Connected());
  }

  // Adds a record as the user does (Ins, Save): committed by its Save.
  void AddRecord(const std::string& name, const std::string& password) {
    AnswerRecord(name, password);
    Main().actnAddRecord->trigger();
  }

  void CloseTheFile(TClose how) {
    switch (how) {
      case TClose::kExit:
        Main().Exit();
        break;
      case TClose::kCloseFile:
        Main().actnCloseFile->trigger();
        break;
      case TClose::kNewFile:
        AnswerNewFile("Other", "pw2", "pw2");
        Main().actnNewFile->trigger();
        break;
    }
  }

  // Name=password of every account, read from the file opened afresh.
  std::vector<std::string> AccountsInFile() {
    std::vector<std::string> out;
    if (!Dm().OpenUserFile(file_, "pw", false, nullptr)) return {"(does not open)"};
    TAppTable& accounts = Dm().Accounts;
    for (accounts.First(); !accounts.Eof(); accounts.Next())
      out.push_back(accounts.FieldByName("Account_Name").AsString() + "=" +
                    accounts.FieldByName("Password").AsString());
    Dm().CloseDatabase();
    return out;
  }

  std::string file_;
};

class FileCloseFaultTest : public FileCloseFailureTest,
                           public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FileCloseFaultTest, AFailedWriteOfTheCloseIsSaidOnceAndTheFileStillCloses) {
  const CloseCase& c = GetParam();
  AddRecord("Bank", "hunter22");
  ASSERT_TRUE(FailuresSince(0).empty());
  const size_t from = messages_.Requests().size();
  {
    TIoFaultPlan plan;
    plan.folder = Documents();
    plan.fail_at = 1;
    plan.error = ENOSPC;
    plan.persistent = c.persistent;
    TIoFaultScope faults(plan);
    CloseTheFile(c.how);
    ASSERT_TRUE(faults.Injected()) << "the close wrote nothing";
  }
  const std::vector<std::string> said = FailuresSince(from);
  ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
  EXPECT_NE(said[0].find(file_), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("The disk is full."), std::string::npos) << said[0];
  // The new file of a New File is made once the old one is closed.
  EXPECT_EQ(Dm().Connected(), c.how == TClose::kNewFile);
  EXPECT_EQ(Main().isVisible(), c.how != TClose::kExit);
  EXPECT_EQ(AccountsInFile(), std::vector<std::string>{"Bank=hunter22"});
}

INSTANTIATE_TEST_SUITE_P(Faults, FileCloseFaultTest,
                         ::testing::Values(CloseCase{"ExitFullDisk", TClose::kExit, true},
                                           CloseCase{"ExitOneWrite", TClose::kExit, false},
                                           CloseCase{"CloseFileFullDisk", TClose::kCloseFile, true},
                                           CloseCase{"CloseFileOneWrite", TClose::kCloseFile, false},
                                           CloseCase{"NewFileOneWrite", TClose::kNewFile, false}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                           return std::string(info.param.name);
                         });

// A file only opened and read has nothing to write at its close: no write,
// growth, creation, rename or delete reaches its folder (only the sync of
// the closing file, which has nothing to make durable), and nothing is
// said.
TEST_F(FileCloseFailureTest, AFileOnlyReadWritesNothingAtItsClose) {
  AddRecord("Bank", "hunter22");
  Main().actnCloseFile->trigger();
  for (const TClose how : {TClose::kCloseFile, TClose::kExit}) {
    SCOPED_TRACE(how == TClose::kExit ? "Exit" : "Close File");
    ASSERT_TRUE(Dm().OpenUserFile(file_, "pw", false, nullptr));
    const size_t from = messages_.Requests().size();
    TIoFaultPlan plan;
    plan.folder = Documents();
    plan.fail_at = 1;
    plan.error = ENOSPC;
    plan.kinds = io_faults::kAll & ~io_faults::kSync;
    TIoFaultScope faults(plan);
    CloseTheFile(how);
    EXPECT_EQ(faults.Steps(), 0);
    EXPECT_TRUE(FailuresSince(from).empty()) << ::testing::PrintToString(FailuresSince(from));
    EXPECT_FALSE(Dm().Connected());
  }
}

}  // namespace
}  // namespace vl
