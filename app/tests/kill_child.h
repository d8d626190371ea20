// A child process for the kill tests: started with its reports on fd 3 (a
// pipe to the test), read line by line as they come, and killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vl {

struct Child {
  pid_t pid = -1;
  int fd = -1;
};

// Starts program with args (argv[0] is program), its fd 3 the write end
// of a pipe whose read end comes back in fd; pid -1 when it cannot start.
inline Child StartChild(const char* program, const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Child child;
  if (posix_spawn(&child.pid, program, &actions, nullptr, argv.data(), environ) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  child.fd = fds[0];
  return child;
}

// The child's report lines, read as they come (each without its newline).
class ChildLines {
 public:
  explicit ChildLines(int fd) : fd_(fd) {}
  ~ChildLines() { ::close(fd_); }
  ChildLines(const ChildLines&) = delete;
  ChildLines& operator=(const ChildLines&) = delete;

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
      lines.push_back(pending_.substr(0, end));
      pending_.erase(0, end + 1);
    }
    return true;
  }

  std::vector<std::string> lines;

 private:
  int fd_;
  std::string pending_;
};

// Kills the child with SIGKILL and waits for it; true when the kill ended
// it (not an exit of its own before).
inline bool KillChild(const Child& child) {
  ::kill(child.pid, SIGKILL);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace vl
