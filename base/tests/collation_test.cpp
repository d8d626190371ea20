#include "base/collation.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/tests/collation_test_util.h"

namespace vl {
namespace {

int SignOf(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

using CollationTest = CollationRestoringTest;

struct CompareCase {
  const char* locale;
  const char* s1;
  const char* s2;
  bool case_insensitive;
  int expected;  // sign
};

// Each case runs on UTF-8 and UTF-16 text alike and both ways round.
const CompareCase kCompareCases[] = {
    {"en_US", "abc", "abc", false, 0},
    {"en_US", "abc", "abd", false, -1},
    {"en_US", "abc", "ABC", false, -1},  // lower case first at equal letters
    {"en_US", "abc", "ABC", true, 0},
    {"en_US", "abc", "ABD", true, -1},
    {"en_US", "", "", false, 0},
    {"en_US", "", "a", false, -1},
    {"en_US", "abc", "abc ", false, -1},
    // Accents are kept when case is ignored.
    {"en_US", "e", "\xC3\xA9", false, -1},  // e < é
    {"en_US", "e", "\xC3\xA9", true, -1},
    {"en_US", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true, 0},  // été = ÉTÉ
    {"en_US", "cote", "c\xC3\xB4te", false, -1},                    // cote < côte
    {"en_US", "\xC3\xA9l\xC3\xA8ve", "elf", false, -1},  // élève before elf: letters first
    // The locale decides: ä is a letter of its own after z in Swedish.
    {"de_DE", "\xC3\xA4pfel", "zebra", false, -1},
    {"sv_SE", "\xC3\xA4pple", "zebra", false, 1},
    // Turkish: dotless i equals I, dotted i equals dotted capital I.
    {"tr_TR", "\xC4\xB1", "I", true, 0},
    {"tr_TR", "i", "\xC4\xB0", true, 0},
    {"tr_TR", "i", "I", true, 1},
    {"tr_TR", "\xC4\xB1", "i", false, -1},
    {"tr_TR", "abc", "abc ", false, -1},
    {"tr_TR", "ab c", "ab", false, 1},
    {"tr_TR", "ab c", "ab0", false, -1},
    {"en_US", "i", "I", true, 0},
};

TEST_F(CollationTest, CompareTableOnUtf8AndUtf16) {
  for (const CompareCase& c : kCompareCases) {
    InitCollation(c.locale);
    SCOPED_TRACE(std::string(c.locale) + " '" + c.s1 + "' vs '" + c.s2 + "'" +
                 (c.case_insensitive ? " ci" : ""));
    if (c.case_insensitive) {
      EXPECT_EQ(SignOf(CollateStrIComp(c.s1, c.s2)), c.expected);
      EXPECT_EQ(SignOf(CollateStrIComp(c.s2, c.s1)), -c.expected);
    } else {
      EXPECT_EQ(SignOf(CollateStrComp(c.s1, c.s2)), c.expected);
      EXPECT_EQ(SignOf(CollateStrComp(c.s2, c.s1)), -c.expected);
    }
    EXPECT_EQ(SignOf(Collation().Compare(Utf16(c.s1), Utf16(c.s2), c.case_insensitive)),
              c.expected);
  }
}

struct PrefixCase {
  const char* s1;
  const char* s2;
  size_t max_len;
  bool case_insensitive;
  int expected;
};

TEST_F(CollationTest, PrefixComparesCountCharactersNotBytes) {
  InitCollation("en_US");
  const PrefixCase cases[] = {
      {"abcdef", "abcxyz", 3, false, 0},
      {"abcdef", "abcxyz", 4, false, -1},
      {"abc", "xyz", 0, false, 0},  // nothing takes part
      {"ab", "abc", 5, false, -1},  // the shorter text ends first
      {"ab", "abc", 2, false, 0},
      {"\xC3\xA9\xC3\xA9" "a", "\xC3\xA9\xC3\xA9" "b", 2, false, 0},  // ééa / ééb
      {"\xC3\xA9\xC3\xA9" "a", "\xC3\xA9\xC3\xA9" "b", 3, false, -1},
      {"ABCdef", "abcXYZ", 3, true, 0},
      {"ABCdef", "abcXYZ", 3, false, 1},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(std::string(c.s1) + " / " + c.s2 + " max " + std::to_string(c.max_len));
    if (c.case_insensitive) {
      EXPECT_EQ(SignOf(CollateStrLIComp(c.s1, c.s2, c.max_len)), c.expected);
    } else {
      EXPECT_EQ(SignOf(CollateStrLComp(c.s1, c.s2, c.max_len)), c.expected);
    }
    EXPECT_EQ(SignOf(Collation().CompareL(Utf16(c.s1), Utf16(c.s2), c.max_len,
                                          c.case_insensitive)),
              c.expected);
  }
}

TEST_F(CollationTest, IllFormedAndEmbeddedZeroBytesAreCompared) {
  InitCollation("en_US");
  // No crash, and the order is still a total order on these.
  EXPECT_EQ(CollateStrComp("\xFF", "\xFF"), 0);
  EXPECT_NE(CollateStrComp("a\xFF", "b"), 0);
  EXPECT_EQ(SignOf(CollateStrComp("a\xC3", "b")), -SignOf(CollateStrComp("b", "a\xC3")));
  // The view's length, not a zero byte, ends the text.
  EXPECT_LT(CollateStrComp(std::string_view("ab\0c", 4), std::string_view("ab\0d", 4)), 0);
}

TEST(CollationLocale, ComesFromLcCollateElseLang) {
  struct Case {
    const char* lc_collate;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"tr_TR.UTF-8", "en_US.UTF-8", "tr_TR"},
      {nullptr, "de_DE.UTF-8@euro", "de_DE"},
      {"", "sv_SE.utf8", "sv_SE"},
      {"C", "tr_TR.UTF-8", ""},
      {"POSIX", nullptr, ""},
      {"C.UTF-8", nullptr, ""},
      {nullptr, nullptr, ""},
      {"fr_CA", nullptr, "fr_CA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollationLocaleFromEnvironment(c.lc_collate, c.lang), c.expected)
        << (c.lc_collate ? c.lc_collate : "(unset)") << " / " << (c.lang ? c.lang : "(unset)");
  }
}

TEST(CollationLocale, UnknownLocaleFallsBackToAnOrder) {
  TCollation collation("xx_YY");
  EXPECT_EQ(collation.LocaleId(), "xx_YY");
  EXPECT_LT(collation.Compare(std::string_view("a"), std::string_view("b"), false), 0);
}

}  // namespace
}  // namespace vl
