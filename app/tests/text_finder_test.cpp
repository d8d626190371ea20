// The finder against the compare it stands for: every search text against
// every value by every method, over texts where upper-casing is not plain
// ASCII (accents, the Turkish i's, sharp s, Greek final sigma) or where the
// bytes are not well-formed UTF-8.
#include "app/text_finder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/text_compare.h"

namespace vl {
namespace {

const std::vector<std::string> kTexts = {
    "",
    "key",
    "KEY",
    "the key is here",
    "Café au lait",
    "CAFÉ",
    "café",
    "cafe\xcc\x81",  // e and a combining acute: another character sequence
    "İstanbul",
    "istanbul",
    "ISTANBUL",
    "ılık",
    "ILIK",
    "Straße",
    "STRASSE",
    "strasse",
    "ß",
    "ẞ",
    "ΣΟΦΟΣ σοφος σοφοσ",
    "σ",
    "x\xc3",          // a lead byte cut short
    "\xa9",           // a lone continuation byte
    "caf\xc3\xa9\xa9",  // a stray continuation after é
    "\xc3\xa9",
    "a\xed\xa0\x80z",  // an encoded surrogate
    "line one\r\nline two",
    "naïve",
    "NAÏVE",
};

TEST(TextFinderTest, GivesTheResultsOfTheCharacterByCharacterCompare) {
  for (auto method : {TTextCompareMethod::tcmExactMatch, TTextCompareMethod::tcmContainsText,
                      TTextCompareMethod::tcmContainsWord, TTextCompareMethod::tcmStartsWith,
                      TTextCompareMethod::tcmEndsWith}) {
    for (const std::string& search : kTexts) {
      TTextFinder finder(search, method);
      for (const std::string& value : kTexts) {
        EXPECT_EQ(finder.Matches(value), CompareTextByMethod(search, value, method))
            << "method " << static_cast<int>(method) << ", search \"" << search << "\", value \""
            << value << "\"";
      }
    }
  }
}

TEST(TextFinderTest, KeepsTheRulesOfEmptyTexts) {
  const struct {
    TTextCompareMethod method;
    bool empty_search_matches;
  } cases[] = {{TTextCompareMethod::tcmExactMatch, false},
               {TTextCompareMethod::tcmContainsText, false},
               {TTextCompareMethod::tcmStartsWith, true},
               {TTextCompareMethod::tcmEndsWith, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.method));
    TTextFinder empty("", c.method);
    EXPECT_EQ(empty.Matches("anything"), c.empty_search_matches);
    TTextFinder some("a", c.method);
    EXPECT_FALSE(some.Matches(""));
  }
  // Many values through one finder: nothing of one value is left for the
  // next.
  TTextFinder finder("SS", TTextCompareMethod::tcmContainsText);
  EXPECT_TRUE(finder.Matches("glass of water"));
  EXPECT_FALSE(finder.Matches("Straße"));
  EXPECT_FALSE(finder.Matches("gla"));
}

}  // namespace
}  // namespace vl
