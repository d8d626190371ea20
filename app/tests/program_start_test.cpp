// What the program decides before it opens a window.
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/program.h"

namespace vl {
namespace {

TEST(ProgramStart, NeedsADisplayOrANamedPlatform) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* v = getenv(names[i])) saved[i] = v;
    unsetenv(names[i]);
  }
  EXPECT_FALSE(HasDisplay());
  setenv("DISPLAY", "", 1);
  EXPECT_FALSE(HasDisplay());  // set but empty
  for (const char* name : names) {
    setenv(name, "x", 1);
    EXPECT_TRUE(HasDisplay()) << name;
    unsetenv(name);
  }
  for (int i = 0; i < 3; ++i)
    if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
}

// A crash must not write the key and the deciphered pages to a core file:
// the program turns core dumps off before anything else, even when it then
// finds no display and ends. Run in a child, whose limits change for good.
TEST(ProgramStart, TurnsCoreDumpsOffFirst) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    char program[] = "vaultledger";
    char* argv[] = {program, nullptr};
    // Silent: the missing display is said on stderr.
    if (freopen("/dev/null", "w", stderr) == nullptr) _exit(3);
    if (RunProgram(1, argv) != 1) _exit(2);
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    const bool off = core.rlim_cur == 0 && core.rlim_max == 0 && prctl(PR_GET_DUMPABLE) == 0;
    _exit(off ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: core dumps still on; 2: the program went on";
}

}  // namespace
}  // namespace vl
