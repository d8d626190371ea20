/*
 * Pins the lenient conversions: text that does not convert gives 0 or false instead of an error,
 * and blanks around the text are ignored.
 */
#include "lib/safe_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(SafeConvert, StrToIntSafe) {
  struct Case {
    std::string s;
    int32_t value;
  };
  // 2147483647 is the largest int32_t, so 2147483648 gives 0 rather than wrapping. A leading $
  // marks hexadecimal: $1F is 16 + 15 = 31.
  const Case cases[] = {
      {"12", 12},         {"  12  ", 12},      {"-7", -7},      {"+7", 7},
      {"$1F", 31},        {"x", 0},            {"", 0},         {"12x", 0},
      {"1.5", 0},         {"2147483647", 2147483647},          {"2147483648", 0},
      {"-2147483648", -2147483647 - 1},        {"99999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToIntSafe(c.s), c.value) << "[" << c.s << "]";
}

TEST(SafeConvert, StrToBoolSafe) {
  struct Case {
    std::string s;
    bool value;
  };
  // A nonzero number such as -3 is true; the only word that counts is "true", in any case.
  const Case cases[] = {
      {"True", true},  {"TRUE", true},  {"true", true}, {" tRuE ", true}, {"1", true},
      {"-3", true},    {"False", false}, {"FALSE", false}, {"0", false}, {"yes", false},
      {"", false},     {"Truex", false}, {"2 2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToBoolSafe(c.s), c.value) << "[" << c.s << "]";
}

}  // namespace
}  // namespace vl
