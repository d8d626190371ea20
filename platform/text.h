// Text helpers of the dataset interface: single-byte strings are UTF-8 bytes,
// wide strings UTF-16 (char16_t). ICU does the conversions and the case
// folding; nothing here depends on the process locale.
//
// Thread use: free functions without shared state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl {

// Conversions between UTF-8 and UTF-16. Bytes that are not valid UTF-8 and
// unpaired surrogates become U+FFFD; valid text converts both ways unchanged.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// True when a and b are equal after Unicode case folding (names of fields,
// indexes and parameters are compared this way).
bool SameText(std::string_view a, std::string_view b);

// The length of the longest prefix of text that is at most max_bytes long and
// does not end inside a UTF-8 sequence (a value cut to a field's size is cut
// at a character boundary).
size_t Utf8PrefixLength(std::string_view text, size_t max_bytes);

// text between two `quote` characters, each quote inside doubled (the
// platform's quoted-string form).
std::string QuotedString(std::string_view text, char quote);

// The same for UTF-16: the longest prefix of at most max_units code units that
// does not end between the two halves of a surrogate pair.
size_t Utf16PrefixLength(std::u16string_view text, size_t max_units);

// text without leading and trailing characters of code 32 or below.
std::string_view Trim(std::string_view text);

}  // namespace vl
