/*
 * Pins down the character tables by sample: the flags, the two case mappings and the
 * word-delimiter set. The samples cover ASCII, other letters and signs, and the codes from
 * kIllFormedBase up that stand for bytes that are not UTF-8.
 */
#include "lib/char_tables.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(CharTables, FlagsOfSampleCharacters) {
  struct Case {
    char32_t c;
    uint16_t flags;
  };
  const Case cases[] = {
      {U'A', cfUpper | cfAsciiUpper},
      {U'z', cfLower | cfAsciiLower},
      {U'7', cfDigit | cfSignOrDigit | cfNumberChar | cfFloatChar},
      {U'+', cfPunct | cfSignOrDigit | cfNumberChar | cfFloatChar | cfWordDelimiter},
      {U',', cfPunct | cfNumberChar | cfFloatChar | cfWordDelimiter},
      {U'E', cfUpper | cfAsciiUpper | cfFloatChar},
      {U'_', cfPunct | cfWordDelimiter},
      {U'`', cfPunct},  // the grave accent is no word delimiter
      {U'~', cfPunct | cfWordDelimiter},
      {U' ', cfWordDelimiter},
      {U'\t', cfWordDelimiter | cfControl},
      {U'\0', cfControl},
      {0x7F, 0},
      {U'Ü', cfUpper},
      {U'ß', cfLower},
      {U'€', cfPunct},
      {U'¿', cfPunct},
      {kIllFormedBase + 0xC3, 0},
  };
  for (const Case& c : cases) {
    // Compares the whole flag word, so a surplus flag fails just like a missing one.
    EXPECT_EQ(CharFlags(c.c), c.flags) << "U+" << std::hex << static_cast<uint32_t>(c.c);
  }
}

TEST(CharTables, CaseMappingIsOneCharacterToOne) {
  EXPECT_EQ(UpperChar(U'a'), U'A');
  EXPECT_EQ(UpperChar(U'ü'), U'Ü');
  EXPECT_EQ(UpperChar(U'ß'), U'ß');  // no single upper-case character
  EXPECT_EQ(UpperChar(U'ς'), U'Σ');
  EXPECT_EQ(UpperChar(U'1'), U'1');
  EXPECT_EQ(LowerChar(U'Ä'), U'ä');
  EXPECT_EQ(LowerChar(U'Q'), U'q');
  // 0x61 is the byte of "a", yet an ill-formed code must pass through unchanged.
  EXPECT_EQ(UpperChar(kIllFormedBase + 0x61), kIllFormedBase + 0x61);
}

TEST(CharTables, WordDelimitersAreAsciiOnly) {
  for (const char32_t c : {U'\x01', U' ', U'/', U':', U'@', U'[', U'_', U'{', U'~'}) {
    EXPECT_TRUE(WordDelimiters().Contains(c)) << static_cast<uint32_t>(c);
  }
  // NUL is excluded although U+0001 is a delimiter, matching its flags in the table above; the
  // no-break space is excluded although the plain blank is one.
  for (const char32_t c : {U'\0', U'0', U'9', U'A', U'z', U'`', U'\x7F', U'é', U'\u00A0'}) {
    EXPECT_FALSE(WordDelimiters().Contains(c)) << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace vl
