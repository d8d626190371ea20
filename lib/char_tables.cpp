/*
 * Classifies and case-maps one character at a time in three tiers. Values below 128 are answered
 * from a compile-time table or plain arithmetic, other code points go to ICU, and values above
 * 0x10FFFF get no flags and keep their value. The same delimiter ranges feed both the flag table
 * and the set that WordDelimiters builds.
 */
#include "lib/char_tables.h"

#include <unicode/uchar.h>

#include <array>

namespace vl {
namespace {

// These ranges must stay equal to those in WordDelimiters, or cfWordDelimiter and the set would
// disagree.
constexpr bool IsAsciiDelimiter(char32_t c) {
  return (c >= 1 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 95) ||
         (c >= 123 && c <= 126);
}

constexpr uint16_t AsciiFlags(char32_t c) {
  const bool upper = c >= 'A' && c <= 'Z';
  const bool lower = c >= 'a' && c <= 'z';
  const bool digit = c >= '0' && c <= '9';
  const bool sign = c == '+' || c == '-';
  const bool number = sign || c == ',' || c == '.';
  // In ASCII the punctuation and symbol characters are exactly the printable
  // ones that are neither letters, digits nor the blank.
  const bool punct = c > 32 && c < 127 && !upper && !lower && !digit;
  // Flags accumulate: '-' ends up with cfPunct, cfSignOrDigit, cfNumberChar, cfFloatChar and
  // cfWordDelimiter.
  uint16_t flags = 0;
  if (upper) flags |= cfUpper | cfAsciiUpper;
  if (lower) flags |= cfLower | cfAsciiLower;
  if (punct) flags |= cfPunct;
  if (digit) flags |= cfDigit;
  if (digit || sign) flags |= cfSignOrDigit;
  if (digit || number) flags |= cfNumberChar;
  if (digit || number || c == 'E' || c == 'e') flags |= cfFloatChar;
  if (IsAsciiDelimiter(c)) flags |= cfWordDelimiter;
  if (c < 32) flags |= cfControl;
  return flags;
}

constexpr std::array<uint16_t, 128> kAsciiFlags = [] {
  std::array<uint16_t, 128> table{};
  for (char32_t c = 0; c < 128; ++c) table[c] = AsciiFlags(c);
  return table;
}();

constexpr bool IsCodePoint(char32_t c) { return c <= 0x10FFFF; }

}  // namespace

uint16_t CharFlags(char32_t c) {
  if (c < 128) return kAsciiFlags[c];
  if (!IsCodePoint(c)) return 0;
  const UChar32 cp = static_cast<UChar32>(c);
  // Beyond ASCII only these three flags can be set, so a non-ASCII digit never gets cfDigit.
  uint16_t flags = 0;
  if (u_isupper(cp)) flags |= cfUpper;
  if (u_islower(cp)) flags |= cfLower;
  if ((U_GET_GC_MASK(cp) & (U_GC_P_MASK | U_GC_S_MASK)) != 0) flags |= cfPunct;
  return flags;
}

char32_t UpperChar(char32_t c) {
  if (c < 128) return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
  if (!IsCodePoint(c)) return c;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

char32_t LowerChar(char32_t c) {
  if (c < 128) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  if (!IsCodePoint(c)) return c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

TCharSet& TCharSet::AddRange(char first, char last) {
  // Going through unsigned char keeps a byte above 127 from turning negative where char is signed;
  // the 128 bound keeps set() from throwing out_of_range.
  for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last) && c < 128;
       ++c) {
    bits_.set(static_cast<size_t>(c));
  }
  return *this;
}

const TCharSet& WordDelimiters() {
  static const TCharSet delimiters = [] {
    TCharSet set;
    set.AddRange(1, 47).AddRange(58, 64).AddRange(91, 95).AddRange(123, 126);
    return set;
  }();
  return delimiters;
}

}  // namespace vl
