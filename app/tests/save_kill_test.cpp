// A save is on disk when it returns. A child process saves records through
// the program's own paths (the edit dialog's Save, and a post left to the
// idle flush) on a file whose headers look slow to write, and is killed
// with SIGKILL at random points; after each kill the file opens, holds every
// save the child reported returned, and the save cut short whole or not at
// all.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>

#include "app/tests/program_fixture.h"
#include "app/tests/save_child/save_child_record.h"
#include "engine/data_manager.h"

extern char** environ;

namespace vl {
namespace {

// The child's reports, read as they come.
class ChildReports {
 public:
  explicit ChildReports(int fd) : fd_(fd) {}
  ~ChildReports() { ::close(fd_); }

  // Reads what the child wrote within timeout_ms (-1: until it writes or
  // ends); false at the end of the pipe.
  bool Read(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return true;
    char buffer[256];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      const int number = std::stoi(line.substr(2));
      if (line[0] == 'B') begun = number;
      if (line[0] == 'D') done.insert(number);
      ++lines;
    }
    return true;
  }

  int lines = 0;
  int begun = -1;
  std::set<int> done;

 private:
  int fd_;
  std::string pending_;
};

struct Child {
  pid_t pid = -1;
  int fd = -1;
};

Child StartChild(const std::string& file, const std::string& password, int first) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  const std::string first_text = std::to_string(first);
  char* argv[] = {const_cast<char*>(VL_SAVE_CHILD), const_cast<char*>(file.c_str()),
                  const_cast<char*>(password.c_str()), const_cast<char*>(first_text.c_str()),
                  nullptr};
  Child child;
  if (posix_spawn(&child.pid, VL_SAVE_CHILD, &actions, nullptr, argv, environ) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  child.fd = fds[0];
  return child;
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
    const Child child = StartChild(file, password, next);
    ASSERT_GT(child.pid, 0);
    ChildReports reports(child.fd);
    // The kill falls a random number of reports in, a few milliseconds on:
    // before, inside or just after a save.
    const int lines_before = static_cast<int>(random() % 7);
    bool open = true;
    while (open && reports.lines < lines_before) open = reports.Read(10000);
    ASSERT_TRUE(open) << "the child ended by itself at kill " << kill;
    reports.Read(static_cast<int>(random() % 6));
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    while (reports.Read(-1)) {
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself at kill " << kill;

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
  if (own_file == nullptr) EXPECT_GT(saved.size(), 100u);
  std::printf("%d kills, %zu saves kept\n", kills, saved.size());
}

}  // namespace
}  // namespace vl
