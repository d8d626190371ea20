/*
 * Pins which search texts match which values under each compare method, and what happens with an
 * unknown method or an expression that does not compile. One table drives a single loop over all
 * seven methods, so a new rule usually needs only a new row.
 */
#include "lib/text_compare.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/reg_expr.h"

namespace vl {
namespace {

using M = TTextCompareMethod;

// The fields stand in the order of the arguments of CompareTextByMethod: the search text first,
// then the value searched.
struct CompareCase {
  std::string search;
  std::string value;
  M method;
  bool match;
};

TEST(TextCompare, EachMethodOnItsCases) {
  // An empty search text separates the methods: it equals an empty value and starts or ends a
  // value, but is not contained in one as text or word. In patterns "?" takes exactly one
  // character, so "a?c" rejects "ac"; "@@#" wants two letters and a digit, so it rejects "a11";
  // "$$" wants two word characters, and ü is one despite its two bytes. Under tcmRegExpr "^" and
  // "$" are anchors again, so "^ab+c$" rejects "xabbc".
  const CompareCase cases[] = {
      {"ACCOUNT", "account", M::tcmExactMatch, true},
      {"Straße", "STRASSE", M::tcmExactMatch, false},
      {"acc", "account", M::tcmExactMatch, false},
      {"", "", M::tcmExactMatch, true},

      {"COUN", "my account", M::tcmContainsText, true},
      {"zürich", "Bank ZÜRICH", M::tcmContainsText, true},
      {"x", "account", M::tcmContainsText, false},
      {"", "account", M::tcmContainsText, false},  // an empty text matches nothing
      {"", "", M::tcmContainsText, false},

      {"cat", "the cat sat", M::tcmContainsWord, true},
      {"cat", "cat_food", M::tcmContainsWord, true},  // the underscore delimits
      {"cat", "concatenate", M::tcmContainsWord, false},
      {"cat", "concatenate, cat.", M::tcmContainsWord, true},
      {"CAT", "cat", M::tcmContainsWord, true},
      {"", "cat", M::tcmContainsWord, false},

      {"", "anything", M::tcmStartsWith, true},
      {"", "", M::tcmStartsWith, true},
      {"acc", "Account", M::tcmStartsWith, true},
      {"count", "Account", M::tcmStartsWith, false},

      {"", "anything", M::tcmEndsWith, true},
      {"UNT", "Account", M::tcmEndsWith, true},
      {"acc", "Account", M::tcmEndsWith, false},

      {"###-####", "call 555-1234 today", M::tcmContainsPattern, true},
      {"###-####", "call 55-1234 today", M::tcmContainsPattern, false},
      {"a?c", "abc", M::tcmContainsPattern, true},
      {"a?c", "ABC", M::tcmContainsPattern, true},
      {"a?c", "xabcx", M::tcmContainsPattern, true},
      {"a?c", "ac", M::tcmContainsPattern, false},
      {"a*z", "a to z", M::tcmContainsPattern, true},
      {"v1.0", "v1x0", M::tcmContainsPattern, false},  // "." is a literal dot
      {"v1.0", "V1.0", M::tcmContainsPattern, true},
      {"@@#", "ab1", M::tcmContainsPattern, true},
      {"@@#", "a11", M::tcmContainsPattern, false},
      {"a b", "A B", M::tcmContainsPattern, true},
      {"a~b", "a-b", M::tcmContainsPattern, true},
      {"a~b", "a_b", M::tcmContainsPattern, false},  // "_" is a word character
      {"$$", "ü", M::tcmContainsPattern, false},
      {"M$ller", "MÜLLER", M::tcmContainsPattern, true},  // \w knows letters beyond ASCII
      {"id^", "ID42", M::tcmContainsPattern, true},
      {"(ab)+", "xABABx", M::tcmContainsPattern, true},  // other characters keep their meaning

      {"^ab+c$", "ABBC", M::tcmRegExpr, true},
      {"^ab+c$", "xabbc", M::tcmRegExpr, false},
      {"\\d{3}", "no 12 here", M::tcmRegExpr, false},
      {"\\d{3}", "room 101", M::tcmRegExpr, true},
      {"ü+", "GRÜN", M::tcmRegExpr, true},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(CompareTextByMethod(c.search, c.value, c.method), c.match)
        << "method " << static_cast<int>(c.method) << ": [" << c.search << "] in [" << c.value
        << "]";
  }
}

TEST(TextCompare, UnknownMethodMatchesNothing) {
  // The enum is stored in a uint8_t, so it can hold 7 and 255 without an enumerator. Equal texts
  // are used to show that such a number does not fall back to an exact match.
  EXPECT_FALSE(CompareTextByMethod("a", "a", static_cast<M>(7)));
  EXPECT_FALSE(CompareTextByMethod("", "", static_cast<M>(255)));
}

TEST(TextCompare, ExpressionThatDoesNotCompileRaises) {
  EXPECT_THROW(CompareTextByMethod("(ab", "ab", M::tcmRegExpr), ERegExprError);
  // Brackets pass through the pattern translation unchanged, so "[#" becomes "[\d", a set that is
  // never closed.
  EXPECT_THROW(CompareTextByMethod("[#", "1", M::tcmContainsPattern), ERegExprError);
  // A failed compile leaves nothing behind: the next expression works.
  EXPECT_TRUE(CompareTextByMethod("ab", "xab", M::tcmRegExpr));
  // The message must quote the expression, which EXPECT_THROW could not check. FAIL() returns from
  // the test if nothing is thrown.
  try {
    CompareTextByMethod("a)", "a", M::tcmRegExpr);
    FAIL() << "no exception";
  } catch (const ERegExprError& e) {
    EXPECT_NE(e.Message().find("\"a)\""), std::string::npos) << e.Message();
  }
}

}  // namespace
}  // namespace vl
