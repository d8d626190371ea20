/*
 * Pins how StringManager compares, searches, collapses and replaces text, along with the free
 * functions ReplaceTextStr and PosFromStr. Positions are 1-based byte offsets into UTF-8 text,
 * with 0 for not found, while case is matched by whole characters. Several cases therefore use
 * letters of two bytes, zero bytes and ill-formed bytes, where counting bytes and counting
 * characters give different answers.
 */
#include "lib/string_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vl {
namespace {

TEST(StringManager, SameText) {
  struct Case {
    std::string a, b;
    bool same;
  };
  // Straße and STRASSE take 7 bytes each; the lengths that differ are in characters, 6 against 7.
  // The explicit length 3 keeps the zero byte and what follows it, since a plain literal would end
  // there.
  const Case cases[] = {
      {"", "", true},
      {"Account", "ACCOUNT", true},
      {"Müller", "MÜLLER", true},
      {"Straße", "STRASSE", false},  // equal length required
      {"abc", "abcd", false},
      {"abc", "abd", false},
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
      {std::string("a\0b", 3), "a", false},
      {"\xC3", "\xC3", true},       // ill-formed bytes equal themselves...
      {"\xC3", "\xC4", false},      // ...but not one another
      {"\xC3", "\xEF\xBF\xBD", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringManager.SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
    // The result must not depend on the order of the arguments.
    EXPECT_EQ(StringManager.SameText(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST(StringManager, PosText) {
  struct Case {
    std::string sub, s;
    int64_t start;
    size_t pos;
  };
  // In "grüber" the ü takes bytes 3 and 4, so b is at 5 and "er" at 6. Start 4 falls on the second
  // byte of ü, which is why ü is no longer found from there.
  const Case cases[] = {
      {"b", "abcabc", 1, 2},
      {"B", "abcabc", 3, 5},
      {"BC", "abcabc", 0, 2},    // below 1 counts as 1
      {"bc", "abcabc", -7, 2},
      {"c", "abcabc", 6, 6},
      {"c", "abcabc", 7, 0},     // s shorter than start
      {"", "abc", 1, 0},
      {"abc", "", 1, 0},
      {"x", "abc", 1, 0},
      {"abcd", "abc", 1, 0},
      {"ÜB", "grüber", 1, 3},    // byte positions
      {"er", "grüber", 4, 6},    // start inside "ü" goes on at "b"
      {"ü", "grüber", 4, 0},
      {std::string("\0", 1), std::string("a\0b", 3), 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringManager.PosText(c.sub, c.s, c.start), c.pos)
        << c.sub << " in " << c.s << " from " << c.start;
  }
}

TEST(StringManager, PosWordCountsOnlyWholeWords) {
  const TCharSet& d = WordDelimiters();
  // The "cat" at 4 inside "concatenate" touches letters on both sides, so the search goes on to
  // the one at 13.
  EXPECT_EQ(StringManager.PosWord("cat", "concatenate cat", 1, d), 13u);
  EXPECT_EQ(StringManager.PosWord("CAT", "cat", 1, d), 1u);
  EXPECT_EQ(StringManager.PosWord("cat", "cat_food", 1, d), 1u);
  EXPECT_EQ(StringManager.PosWord("cat", "(cat)", 1, d), 2u);
  EXPECT_EQ(StringManager.PosWord("cat", "cats", 1, d), 0u);
  // The backquote is not one of the word delimiters, unlike the parentheses and the underscore
  // above.
  EXPECT_EQ(StringManager.PosWord("cat", "`cat`", 1, d), 0u);
  EXPECT_EQ(StringManager.PosWord("cat", "écat", 1, d), 0u);  // é is a letter, not a delimiter
  EXPECT_EQ(StringManager.PosWord("cat", "cat cat", 2, d), 5u);
  EXPECT_EQ(StringManager.PosWord("", "cat", 1, d), 0u);
  TCharSet dash;
  dash.AddRange('-', '-');
  // With the hyphen as the only delimiter a blank separates nothing: the b at 3 is passed over,
  // and the b at 5 counts because it stands between the hyphen and the end of the text.
  EXPECT_EQ(StringManager.PosWord("b", "a b-b", 1, dash), 5u);
  EXPECT_TRUE(StringManager.ContainsWord("b", "a-b", dash));
  EXPECT_FALSE(StringManager.ContainsWord("b", "a b", dash));
}

TEST(StringManager, StartsAndEndsText) {
  // An empty text starts and ends a value, although PosText finds it nowhere.
  EXPECT_TRUE(StringManager.StartsText("", ""));
  EXPECT_TRUE(StringManager.StartsText("", "abc"));
  EXPECT_TRUE(StringManager.StartsText("AB", "abc"));
  EXPECT_TRUE(StringManager.StartsText("äb", "ÄBC"));
  EXPECT_FALSE(StringManager.StartsText("abcd", "abc"));
  EXPECT_FALSE(StringManager.StartsText("bc", "abc"));
  EXPECT_TRUE(StringManager.EndsText("", "abc"));
  EXPECT_TRUE(StringManager.EndsText("BC", "abc"));
  EXPECT_TRUE(StringManager.EndsText("Ü", "grü"));
  EXPECT_TRUE(StringManager.EndsText("abc", "abc"));
  EXPECT_FALSE(StringManager.EndsText("xabc", "abc"));
  EXPECT_FALSE(StringManager.EndsText("ab", "abc"));
  // A suffix of bytes is not a suffix of characters: "\xBC" ends "ü" but is
  // not a character of it.
  EXPECT_FALSE(StringManager.EndsText("\xBC", "grü"));
}

TEST(StringManager, CollapseChar) {
  struct Case {
    std::string s;
    char c;
    bool upper;
    std::string result;
  };
  // Runs at either end vanish and inner runs shrink to one, so a text of nothing but the character
  // becomes empty. With upper set, ü becomes Ü but ß stays as it is.
  const Case cases[] = {
      {"  a   b  c ", ' ', false, "a b c"},
      {"a b", ' ', false, "a b"},
      {"    ", ' ', false, ""},
      {"", ' ', false, ""},
      {"--x--y--", '-', false, "x-y"},
      {" grüße  du ", ' ', true, "GRÜßE DU"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringManager.CollapseChar(c.s, c.c, c.upper), c.result) << "[" << c.s << "]";
  }
}

TEST(StringManager, ReplaceText) {
  struct Case {
    std::string s, old_text, new_text;
    bool ignore_case;
    std::string result;
  };
  // In "aaa" the first match takes two letters and leaves one, hence "ba". An empty old text
  // replaces nothing. Ignoring case does not make ß equal to SS, so GRÜSSE and grüße are each
  // replaced only in their own spelling.
  const Case cases[] = {
      {"xx", "x", "xy", false, "xyxy"},          // the inserted text is not scanned again
      {"aaa", "aa", "b", false, "ba"},           // non-overlapping, from the left
      {"aXbxc", "x", "-", false, "aXb-c"},
      {"aXbxc", "x", "-", true, "a-b-c"},
      {"abc", "", "z", true, "abc"},
      {"", "a", "z", true, ""},
      {"abcabc", "abc", "", true, ""},
      {"Grüße GRÜSSE grÜße", "GRÜSSE", "x", true, "Grüße x grÜße"},
      {"Grüße GRÜSSE grÜße", "grüße", "Gruß", true, "Gruß GRÜSSE Gruß"},
      {"a\xC3z", "\xC3", "?", true, "a?z"},      // an ill-formed byte is replaced as itself
      {std::string("a\0a", 3), std::string("\0", 1), "-", false, "a-a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringManager.ReplaceText(c.s, c.old_text, c.new_text, c.ignore_case), c.result)
        << c.s << ": " << c.old_text << " -> " << c.new_text;
  }
  // ReplaceTextStr changes its argument in place and in a single pass: three blanks become two,
  // because the inserted blank is not paired with the one after it.
  std::string s = "one  two   three";
  ReplaceTextStr(s, "  ", " ", false);
  EXPECT_EQ(s, "one two  three");
}

TEST(StringManager, PosFromStrIsCaseSensitiveFromTheAbsoluteStart) {
  EXPECT_EQ(PosFromStr("abcabc", "bc", 1), 2u);
  EXPECT_EQ(PosFromStr("abcabc", "bc", 3), 5u);
  // A negative start is made positive, so -3 searches from 3 and finds 5; PosText would count it
  // as 1.
  EXPECT_EQ(PosFromStr("abcabc", "bc", -3), 5u);
  EXPECT_EQ(PosFromStr("abcabc", "bc", 0), 2u);
  EXPECT_EQ(PosFromStr("abcabc", "BC", 1), 0u);
  EXPECT_EQ(PosFromStr("abcabc", "", 1), 0u);
  EXPECT_EQ(PosFromStr("abcabc", "c", 7), 0u);
  // The lowest int64_t has no positive counterpart, so nothing is found although "a" is at 1.
  EXPECT_EQ(PosFromStr("abc", "a", std::numeric_limits<int64_t>::min()), 0u);
}

}  // namespace
}  // namespace vl
