// The character classes and case mapping behind the application's string
// routines (lib/string_manager.h and the text compare methods).
//
// Text is UTF-8, so a byte is not a character and per-byte tables cannot say
// what a letter is. The classes are therefore given per character (Unicode
// code point). The case mapping is ICU's simple, one-character-to-one mapping
// of the root locale: it never changes the number of characters ("ß" stays
// "ß"), and it does not depend on the process locale. ASCII goes through
// tables computed once; everything else asks ICU.
//
// A byte that is not part of well-formed UTF-8 is carried as its own
// "character" kIllFormedBase + byte: it equals only the same byte, has no
// case and belongs to no class.
//
// Thread use: pure functions over constant data.
#pragma once

#include <bitset>
#include <cstdint>

namespace vl {

// The value range above Unicode used for ill-formed bytes (see above).
inline constexpr char32_t kIllFormedBase = 0x110000;

// Bits of CharFlags.
enum TCharFlag : uint16_t {
  cfUpper = 1 << 0,          // an upper-case letter (Unicode)
  cfLower = 1 << 1,          // a lower-case letter (Unicode)
  cfAsciiUpper = 1 << 2,     // 'A'..'Z'
  cfAsciiLower = 1 << 3,     // 'a'..'z'
  cfPunct = 1 << 4,          // punctuation or symbol (Unicode)
  cfDigit = 1 << 5,          // '0'..'9'
  cfSignOrDigit = 1 << 6,    // '+', '-' or a digit
  cfNumberChar = 1 << 7,     // '+', ',', '-', '.' or a digit
  cfFloatChar = 1 << 8,      // '+', ',', '-', '.', a digit, 'E' or 'e'
  cfWordDelimiter = 1 << 9,  // a member of WordDelimiters()
  cfControl = 1 << 10,       // a control character below 32
};

uint16_t CharFlags(char32_t c);

// The character upper- or lower-cased; anything without a case unchanged.
char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);

// A set of ASCII characters. A character beyond ASCII is never a member, so
// sets of delimiters never split a multi-byte character.
class TCharSet {
 public:
  constexpr TCharSet() = default;
  // The characters first..last (both ASCII, first <= last) added.
  TCharSet& AddRange(char first, char last);
  bool Contains(char32_t c) const { return c < 128 && bits_.test(c); }

 private:
  std::bitset<128> bits_;
};

// The characters 1..47, 58..64, 91..95 and 123..126: every printable ASCII
// character that is not a letter or digit except the grave accent, and the
// control characters. The underscore is a delimiter, DEL and all non-ASCII
// characters are not.
const TCharSet& WordDelimiters();

}  // namespace vl
