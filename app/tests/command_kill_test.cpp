// A command is one commit. A child process runs one command over more
// accounts than the write log holds (Update Field through the program's
// dialog, or an SQL UPDATE through the query component on the same
// encrypted file while the program holds the table), and is killed with
// SIGKILL at moments spread over the command's run; after each kill the
// file opens with every account's Category old, or every one new.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "app/tests/kill_child.h"
#include "app/tests/program_fixture.h"
#include "engine/data_manager.h"

namespace vl {
namespace {

// More than the write log holds (10,000 entries): the command's burst
// flushes it, as a large file's Update Field does.
constexpr int kAccounts = 10500;
constexpr int kKills = 12;
constexpr const char* kPassword = "pw";

class CommandKillTest : public ProgramTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The accounts' categories in the file: category -> accounts.
  std::map<std::string, int> Categories(const std::string& file) {
    std::map<std::string, int> categories;
    if (!Dm().OpenUserFile(file, kPassword, false, nullptr)) {
      ADD_FAILURE() << "the file did not open after a kill";
      return categories;
    }
    TAppTable& accounts = Dm().Accounts;
    for (int32_t rec = 0; rec < accounts.DataManager()->Header().RecordCount; ++rec)
      accounts.ReadRecord(rec, [&] { ++categories[accounts.FieldByName("Category").AsString()]; });
    Dm().CloseDatabase();
    return categories;
  }

  // Runs the child's command from `from` to `to` and kills it delay_ms
  // after the command began (at once when it returned before), or, with
  // delay_ms -1, once it returned. The milliseconds the command took, -1
  // when the kill came first.
  double RunAndKill(const std::string& file, const std::string& from, const std::string& to,
                    int delay_ms) {
    const Child child = StartChild(VL_COMMAND_CHILD, {file, kPassword, GetParam(), from, to});
    EXPECT_GT(child.pid, 0);
    ChildLines lines(child.fd);
    bool open = true;
    while (open && lines.lines.empty()) open = lines.Read(20000);
    const auto begun = std::chrono::steady_clock::now();
    auto elapsed = [&] {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun)
          .count();
    };
    while (open && lines.lines.size() < 2 && (delay_ms < 0 || elapsed() < delay_ms))
      open = lines.Read(delay_ms < 0 ? 20000 : std::max(1, delay_ms - static_cast<int>(elapsed())));
    const double took = lines.lines.size() >= 2 ? elapsed() : -1;
    EXPECT_TRUE(KillChild(child)) << "the child ended by itself";
    return took;
  }
};

TEST_P(CommandKillTest, AKilledCommandLeavesEveryRecordOldOrEveryRecordNew) {
  Start();
  const std::string file = NewFile("Command", kPassword);
  RunUserFileChange(Dm().QuorDatabase1, [&] {
    TAppTable& accounts = Dm().Accounts;
    for (int i = 0; i < kAccounts; ++i) {
      accounts.Append();
      accounts.FieldByName("Account_Name").SetAsString("Account " + std::to_string(i));
      accounts.FieldByName("Category").SetAsString("Category 3");
      accounts.Post();
    }
  });
  Dm().CloseDatabase();

  std::string from = "Category 3", to = "Cat Three";
  // One run to its end tells how long the command takes.
  const double run_ms = RunAndKill(file, from, to, -1);
  ASSERT_GT(run_ms, 0) << "the command did not return";
  ASSERT_EQ(Categories(file), (std::map<std::string, int>{{to, kAccounts}}));
  std::swap(from, to);
  int old_kept = 0, new_kept = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    // From the command's start to a little past its end.
    RunAndKill(file, from, to, static_cast<int>(run_ms * (kill + 1) / (kKills - 2)));
    const std::map<std::string, int> categories = Categories(file);
    if (categories == std::map<std::string, int>{{to, kAccounts}}) {
      ++new_kept;
      std::swap(from, to);
    } else {
      ++old_kept;
      ASSERT_EQ(categories, (std::map<std::string, int>{{from, kAccounts}}))
          << "the command is in the file in part";
    }
  }
  std::printf("%s: the command took %.0f ms; %d kills kept the old values, %d the new\n",
              GetParam(), run_ms, old_kept, new_kept);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandKillTest, ::testing::Values("field", "sql"));

}  // namespace
}  // namespace vl
