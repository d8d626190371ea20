// A save is on disk when it returns. A child process saves records through
// the program's own paths (the edit dialog's Save, and a post left to the
// idle flush) on a file whose headers look slow to write, and is killed
// with SIGKILL at random points; after each kill the file opens, holds every
// save the child reported returned, and the save cut short whole or not at
// all.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>

#include "app/tests/kill_child.h"
#include "app/tests/program_fixture.h"
#include "app/tests/save_child/save_child_record.h"
#include "engine/data_manager.h"

namespace vl {
namespace {

// The child's reports: "B <n>" before save n, "D <n>" once it returned.
class ChildReports {
 public:
  explicit ChildReports(int fd) : lines_(fd) {}

  bool Read(int timeout_ms) {
    const bool open = lines_.Read(timeout_ms);
    for (; lines < static_cast<int>(lines_.lines.size()); ++lines) {
      const std::string& line = lines_.lines[static_cast<size_t>(lines)];
      const int number = std::stoi(line.substr(2));
      if (line[0] == 'B') begun = number;
      if (line[0] == 'D') done.insert(number);
    }
    return open;
  }

  int lines = 0;
  int begun = -1;
  std::set<int> done;

 private:
  ChildLines lines_;
};

Child StartSaveChild(const std::string& file, const std::string& password, int first) {
  return StartChild(VL_SAVE_CHILD, {file, password, std::to_string(first)});
}

class SaveKillTest : public ProgramTest {
 protected:
  // The saved records of the file: name -> notes.
  std::map<std::string, std::string> Records(const std::string& file,
                                             const std::string& password) {
    std::map<std::string, std::string> records;
    if (!Dm().OpenUserFile(file, password, false, nullptr)) {
      ADD_FAILURE() << "the file did not open after a kill";
      return records;
    }
    TAppTable& accounts = Dm().Accounts;
    for (int32_t rec = 0; rec < accounts.DataManager()->Header().RecordCount; ++rec) {
      accounts.ReadRecord(rec, [&] {
        const std::string name = accounts.FieldByName("Account_Name").AsString();
        if (name.rfind(SavedRecordName(0).substr(0, 6), 0) == 0)
          records[name] = accounts.FieldByName("Notes").AsString();
      });
    }
    Dm().CloseDatabase();
    return records;
  }
};

// By hand, the same on a user file of your own (a copy: records are added):
// VL_SAVE_KILL_FILE, VL_SAVE_KILL_PASSWORD and VL_SAVE_KILL_COUNT.
TEST_F(SaveKillTest, EverySaveThatReturnedSurvivesAKill) {
  Start();
  const char* own_file = std::getenv("VL_SAVE_KILL_FILE");
  const std::string password = own_file != nullptr ? std::getenv("VL_SAVE_KILL_PASSWORD") : "pw";
  const int kills = own_file != nullptr ? std::atoi(std::getenv("VL_SAVE_KILL_COUNT")) : 200;
  const std::string file = own_file != nullptr ? own_file : NewFile("Kill", password);
  Dm().CloseDatabase();
  std::mt19937 random(28);
  std::set<int> saved;
  int next = 0;
  for (int kill = 0; kill < kills; ++kill) {
    const Child child = StartSaveChild(file, password, next);
    ASSERT_GT(child.pid, 0);
    ChildReports reports(child.fd);
    // The kill falls a random number of reports in, a few milliseconds on:
    // before, inside or just after a save.
    const int lines_before = static_cast<int>(random() % 7);
    bool open = true;
    while (open && reports.lines < lines_before) open = reports.Read(10000);
    ASSERT_TRUE(open) << "the child ended by itself at kill " << kill;
    reports.Read(static_cast<int>(random() % 6));
    const bool killed = KillChild(child);
    while (reports.Read(-1)) {
    }
    ASSERT_TRUE(killed) << "the child ended by itself at kill " << kill;

    saved.insert(reports.done.begin(), reports.done.end());
    const int cut = reports.begun >= 0 && reports.done.count(reports.begun) == 0 ? reports.begun
                                                                                 : -1;
    std::map<std::string, std::string> records = Records(file, password);
    if (cut >= 0) {
      const auto found = records.find(SavedRecordName(cut));
      if (found != records.end()) {
        EXPECT_EQ(found->second, SavedRecordNotes(cut)) << "save " << cut << " is there in part";
        saved.insert(cut);
      }
    }
    for (const int n : saved) {
      const auto found = records.find(SavedRecordName(n));
      if (found == records.end()) {
        ADD_FAILURE() << "save " << n << " returned, but is gone after kill " << kill;
      } else {
        EXPECT_EQ(found->second, SavedRecordNotes(n)) << "save " << n;
      }
    }
    ASSERT_EQ(records.size(), saved.size()) << "after kill " << kill;
    if (reports.begun >= 0) next = reports.begun + 1;
  }
  // The kills fell inside saves as well as between them.
  if (own_file == nullptr) {
    EXPECT_GT(saved.size(), 100u);
  }
  std::printf("%d kills, %zu saves kept\n", kills, saved.size());
}

}  // namespace
}  // namespace vl
