#include "base/like_match.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/collation.h"
#include "base/tests/collation_test_util.h"

namespace vl {
namespace {

using LikeTest = CollationRestoringTest;

struct LikeCase {
  const char* locale;
  const char* text;
  const char* pattern;
  bool case_insensitive;
  bool expected;
};

// Each case runs on UTF-8 and on UTF-16 text.
const LikeCase kLikeCases[] = {
    {"en_US", "", "%", false, true},
    {"en_US", "", "", false, true},
    {"en_US", "", "_", false, false},
    {"en_US", "a", "", false, false},
    {"en_US", "", "a", false, false},
    {"en_US", "abc", "a%c", false, true},
    {"en_US", "abc", "%b%", false, true},
    {"en_US", "abc", "___", false, true},
    {"en_US", "abc", "abc%", false, true},
    {"en_US", "abc", "ab", false, false},
    {"en_US", "abc", "abcd", false, false},
    {"en_US", "abc", "__", false, false},
    {"en_US", "abc", "____", false, false},
    // A "%" takes an empty rest only as the pattern's last character: a
    // run of two or more matches every text but the empty one.
    {"en_US", "ab", "ab%%", false, false},
    {"en_US", "", "%%", false, false},
    {"en_US", "", "%%%", false, false},
    {"en_US", "a", "a%%", false, false},
    {"en_US", "abc", "a%%", false, true},
    {"en_US", "ab", "a%b%%", false, false},
    {"en_US", "abb", "a%b%%", false, true},
    {"en_US", "x", "%%", false, true},
    {"en_US", "abc", "%%%", false, true},
    {"en_US", "abc", "a%%c", false, true},
    {"en_US", "ac", "a%%c", false, true},
    {"en_US", "abc", "%_%", false, true},
    {"en_US", "", "%_%", false, false},
    {"en_US", "abc", "%abc%", false, true},
    // The match must backtrack past a first false start.
    {"en_US", "abcabd", "%abd", false, true},
    {"en_US", "mississippi", "%iss%pi", false, true},
    {"en_US", "mississippi", "%iss%ppx", false, false},
    {"en_US", "mississippi", "m%s%s%s%i", false, true},
    {"en_US", "aaa", "%a%a%a%a", false, false},
    // Case.
    {"en_US", "ABC", "a_c", true, true},
    {"en_US", "ABC", "a_c", false, false},
    {"en_US", "ABC", "A_C", false, true},
    // "_" is one character: a two-byte é, a four-byte (surrogate pair) emoji.
    {"en_US", "h\xC3\xA9llo", "h_llo", false, true},
    {"en_US", "h\xC3\xA9llo", "h__llo", false, false},
    {"en_US", "a\xF0\x9F\x98\x80" "b", "a_b", false, true},
    {"en_US", "a\xF0\x9F\x98\x80" "b", "a__b", false, false},
    {"en_US", "a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80%", false, true},
    // Accents count, case does not when ignored.
    {"en_US", "R\xC3\xA9sum\xC3\xA9", "r%SUM\xC3\x89", true, true},
    {"en_US", "R\xC3\xA9sum\xC3\xA9", "r%SUM\xC3\x89", false, false},
    {"en_US", "r\xC3\xA9sum\xC3\xA9", "resume", true, false},
    {"en_US", "\xC3\x84rger", "\xC3\xA4%", true, true},
    // Turkish case rules.
    {"tr_TR", "I", "\xC4\xB1", true, true},
    {"tr_TR", "I", "i", true, false},
    {"tr_TR", "\xC4\xB0stanbul", "i%", true, true},
    {"tr_TR", "\xC4\xB0stanbul", "I%", true, false},
    {"en_US", "Istanbul", "i%", true, true},
};

TEST_F(LikeTest, CaseTableOnUtf8AndUtf16) {
  for (const LikeCase& c : kLikeCases) {
    InitCollation(c.locale);
    SCOPED_TRACE(std::string(c.locale) + " '" + c.text + "' LIKE '" + c.pattern + "'" +
                 (c.case_insensitive ? " ci" : ""));
    EXPECT_EQ(MatchLike(c.text, c.pattern, c.case_insensitive), c.expected);
    EXPECT_EQ(MatchLikeW(Utf16(c.text), Utf16(c.pattern), c.case_insensitive), c.expected);
  }
}

TEST_F(LikeTest, IllFormedUnitsAreSingleCharacters) {
  InitCollation("en_US");
  EXPECT_TRUE(MatchLike("\xFF", "_", false));
  EXPECT_TRUE(MatchLike("a\xFF" "b", "a_b", false));
  EXPECT_TRUE(MatchLike("\xFF", "\xFF", true));
  EXPECT_FALSE(MatchLike("\xFE", "\xFF", true));
  EXPECT_TRUE(MatchLike("ab\xC3", "ab_", false));  // truncated sequence at the end
  // An unpaired surrogate is one character too.
  const std::u16string lone = {u'a', char16_t{0xD800}, u'b'};
  EXPECT_TRUE(MatchLikeW(lone, u"a_b", false));
  EXPECT_FALSE(MatchLikeW(lone, u"a__b", false));
}

// Many "%" against a long text that cannot match: a matcher that tries every
// split would not finish; the backtracking one does, with the right answer.
TEST_F(LikeTest, ManyPercentSignsStayTractable) {
  InitCollation("en_US");
  const std::string text(3000, 'a');
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "%a";
  EXPECT_TRUE(MatchLike(text, pattern, false));
  EXPECT_FALSE(MatchLike(text, pattern + "%b", false));
  EXPECT_FALSE(MatchLikeW(Utf16(text), Utf16(pattern + "%b"), true));
}

}  // namespace
}  // namespace vl
