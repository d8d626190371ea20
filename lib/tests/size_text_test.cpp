#include "lib/size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vl {
namespace {

// Megabytes of 1,000,000 bytes: the figures a file manager shows, not the
// 2^20 bytes that read 5% smaller.
TEST(SizeText, MegabytesAreMillionsOfBytes) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0.0 MB"},
      {49'999, "0.0 MB"},
      {1'000'000, "1.0 MB"},
      {1'048'576, "1.0 MB"},
      {185'400'000, "185.4 MB"},
      {2'097'152'000, "2097.2 MB"},
      {int64_t{5'000'000'000'000}, "5000000.0 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(MegabytesText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace vl
