// A UTF-8 text taken apart into characters, for the routines that compare
// text character by character (case-insensitive searches, the regular-
// expression bridge). Every character keeps the byte offset it starts at, so
// that positions found among characters go back to byte positions, which are
// what callers see.
//
// Well-formed UTF-8 gives code points; every byte that is not part of a
// well-formed sequence becomes the character kIllFormedBase + byte (see
// lib/char_tables.h), so no byte is lost or merged with another.
//
// Thread use: plain values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct TCharText {
  std::vector<char32_t> chars;
  // offsets[i] is the byte offset of chars[i]; offsets[chars.size()] is the
  // text's length, so character i spans [offsets[i], offsets[i + 1]).
  std::vector<size_t> offsets;

  size_t size() const { return chars.size(); }
};

// The characters of text, upper-cased by UpperChar when upper.
TCharText SplitChars(std::string_view text, bool upper);

// Decodes the character at byte offset pos and moves pos past it
// (pos < text.size() required).
char32_t NextChar(std::string_view text, size_t& pos);

// Appends the UTF-8 form of c (an ill-formed byte goes back as that byte).
void AppendChar(std::string& out, char32_t c);

// text with every character upper-cased by UpperChar.
std::string UpperText(std::string_view text);

// UpperText into out (emptied first, its room reused); false when text has
// a byte that is not well-formed UTF-8 (that byte is copied as it is).
bool UpperTextInto(std::string_view text, std::string& out);

}  // namespace vl
