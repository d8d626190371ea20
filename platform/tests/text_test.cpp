#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

// Names (fields, indexes, tables) are matched ignoring case by Unicode case
// folding; plain ASCII names take a short way that must agree with it.
TEST(SameTextTest, MatchesIgnoringCaseByFolding) {
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"Account_Name", "ACCOUNT_NAME", true},
      {"account_name", "Account_Name", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"", "", true},
      {"a", "", false},
      // Characters 32 apart that are not a letter and its capital.
      {"@", "`", false},
      {"[x]", "{x}", false},
      {"a_1", "A\x7f" "1", false},
      {"\xc3\x84pfel", "\xc3\xa4PFEL", true},         // Äpfel, äPFEL
      {"\xe2\x84\xaa", "k", true},                     // Kelvin sign folds to k
      {"stra\xc3\x9f" "e", "STRASSE", true},          // ß folds to ss
      {"na\xc3\xafve", "naive", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameText(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace vl
