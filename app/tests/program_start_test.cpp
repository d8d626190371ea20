// What the program decides before it opens a window.
#include <stdlib.h>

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

}  // namespace
}  // namespace vl
