// Sort-key bounds of LIKE prefixes: every text that begins with the prefix
// lies within them, also a text that runs on with the highest weights;
// prefixes the collation may join with the next character have none.
#include <gtest/gtest.h>

#include <string>

#include "base/collation.h"
#include "sql/collation_prefix.h"

namespace vl {
namespace {

class CollationPrefixTest : public ::testing::Test {
 protected:
  void TearDown() override { InitCollation("en_US"); }
};

TEST_F(CollationPrefixTest, PrefixesThatMayJoinTheNextCharacterHaveNoBounds) {
  struct Case {
    const char* locale;
    const char* prefix;
    bool bounded;
  };
  const Case cases[] = {
      {"en_US", "c", true},   {"", "ab", true},       {"en_US", "", false},
      {"cs_CZ", "c", false},  {"cs_CZ", "xc", false}, {"cs_CZ", "ch", true},
      {"cs_CZ", "ca", true},  {"sv_SE", "a", false},
  };
  for (const Case& c : cases) {
    InitCollation(c.locale);
    TPrefixBounds bounds;
    EXPECT_EQ(CollationPrefixBounds(c.prefix, false, bounds), c.bounded)
        << c.locale << " '" << c.prefix << "'";
  }
}

TEST_F(CollationPrefixTest, TextsBeginningWithThePrefixLieWithinItsBounds) {
  struct Case {
    const char* locale;
    const char* prefix;
    const char* text;
    bool within;
  };
  const Case cases[] = {
      {"en_US", "ab", "ab", true},
      {"en_US", "ab", "abz", true},
      {"en_US", "ab", "ab\xEF\xBF\xBF\xEF\xBF\xBFz", true},  // U+FFFF after the prefix
      {"en_US", "ab", "a", false},
      {"en_US", "ab", "ac", false},
      {"en_US", "ab", "AB", true},  // case differs only past the primary level
      {"cs_CZ", "ch", "chata", true},
      {"cs_CZ", "ch", "ci", false},
      {"cs_CZ", "h", "hz", true},
      {"cs_CZ", "h", "ch", false},
  };
  for (bool no_case : {false, true}) {
    for (const Case& c : cases) {
      InitCollation(c.locale);
      TPrefixBounds bounds;
      ASSERT_TRUE(CollationPrefixBounds(c.prefix, no_case, bounds)) << c.prefix;
      std::string key;
      CollationSortKey(c.text, no_case, key);
      const bool within = CompareSortKeys(bounds.lower, key) <= 0 &&
                          CompareSortKeys(bounds.upper, key.substr(0, bounds.upper.size())) >= 0;
      EXPECT_EQ(within, c.within) << c.locale << " '" << c.prefix << "' '" << c.text << "'";
    }
  }
}

}  // namespace
}  // namespace vl
