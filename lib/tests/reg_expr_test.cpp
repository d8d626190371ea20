#include "lib/reg_expr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vl {
namespace {

TEST(RegExpr, PatternLettersTranslate) {
  EXPECT_EQ(PatternToRegExpr(" #$*.?@^~"), "\\x20\\d\\w.*\\..{1}[a-zA-Z]\\d+?\\W");
  EXPECT_EQ(PatternToRegExpr("a(b)[c]+\\d"), "a(b)[c]+\\d");
  EXPECT_EQ(PatternToRegExpr("ü"), "ü");
  EXPECT_EQ(PatternToRegExpr(""), "");
}

TEST(RegExpr, MatchGivesBytePositionAndLength) {
  struct Case {
    std::string value, expression;
    int64_t start;
    int64_t position;  // 0: no match
    int64_t length;
  };
  const Case cases[] = {
      {"abc abc", "b", 1, 2, 1},
      {"abc abc", "b", 3, 6, 1},
      {"abc abc", "B", -3, 6, 1},   // the start is made positive
      {"abc abc", "bc", 0, 2, 2},   // 0 counts as 1
      {"abc abc", "x", 1, 0, 0},
      {"abc", "b", 4, 0, 0},
      {"abc", "b", 100, 0, 0},
      {"abc", "b", std::numeric_limits<int64_t>::min(), 0, 0},
      {"grüne Wiese", "wie", 1, 8, 3},  // ü is two bytes
      {"grüne", "Ü", 1, 3, 2},
      {"grüne", "n", 4, 5, 1},          // a start inside ü goes on after it
      {"a😀b", "b", 1, 6, 1},           // a character outside the BMP
      {"a😀b", "😀", 1, 2, 4},
      {"a\xC3z", "z", 1, 3, 1},         // an ill-formed byte keeps its place
      {"x1234y", "\\d+", 1, 2, 1},      // quantifiers take as little as they can
      {"x1234y", "\\d+?", 1, 2, 4},     // ...and "?" makes one greedy again
      {"aXa", "a.*a", 1, 1, 3},
  };
  for (const Case& c : cases) {
    int64_t position = c.start;
    EXPECT_EQ(MatchRegExprStr(c.value, c.expression, position), c.length)
        << c.expression << " in " << c.value << " from " << c.start;
    EXPECT_EQ(position, c.position) << c.expression << " in " << c.value << " from " << c.start;
  }
}

TEST(RegExpr, MatchPatternUsesThePatternExpression) {
  int64_t position = 1;
  EXPECT_EQ(MatchPatternStr("tel 555-1234", "###-####", position), 8);
  EXPECT_EQ(position, 5);
  position = 1;
  EXPECT_EQ(MatchPatternStr("abc", "x?", position), 0);
  EXPECT_EQ(position, 0);
}

TEST(RegExpr, BadExpressionRaisesWithoutTouchingPosition) {
  int64_t position = 3;
  EXPECT_THROW(MatchRegExprStr("abc", "a[", position), ERegExprError);
  EXPECT_EQ(position, 3);
}

}  // namespace
}  // namespace vl
