/*
 * Converts text between UTF-8 and UTF-16 through ICU, compares names ignoring case, and cuts,
 * trims and quotes text. Both conversions reserve the largest size the result can need, let ICU
 * fill it and then shrink it to what was written. SameText uses them only when a name holds bytes
 * outside ASCII.
 */
#include "platform/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/exception.h"

namespace vl {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// ICU takes int32_t lengths. The limit of a quarter of the range, 536870911, also leaves room for
// the three bytes per unit reserved in Utf16ToUtf8: 1610612733 still fits.
int32_t CheckedLength(size_t size) {
  if (size > static_cast<size_t>(INT32_MAX / 4)) {
    throw Exception("Text is too long to convert.");
  }
  return static_cast<int32_t>(size);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  if (text.empty()) return {};
  const int32_t length = CheckedLength(text.size());
  std::u16string result(static_cast<size_t>(length), u'\0');  // never more units than bytes
  int32_t produced = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(result.data(), length, &produced, text.data(), length, kReplacement, nullptr,
                       &status);
  if (U_FAILURE(status)) throw Exception("UTF-8 to UTF-16 conversion failed.");
  // The two bytes of U+00E4 reserve two units but produce one, so the unused tail is cut off.
  result.resize(static_cast<size_t>(produced));
  return result;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  const int32_t length = CheckedLength(text.size());
  std::string result(static_cast<size_t>(length) * 3, '\0');  // at most 3 bytes per unit
  int32_t produced = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(result.data(), static_cast<int32_t>(result.size()), &produced, text.data(),
                     length, kReplacement, nullptr, &status);
  if (U_FAILURE(status)) throw Exception("UTF-16 to UTF-8 conversion failed.");
  result.resize(static_cast<size_t>(produced));
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Names are mostly plain ASCII, where folding only lowers A-Z: compared
  // so without two conversions and a fold. Anything else folds in full.
  auto ascii = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  };
  // Both sides must be ASCII: the Kelvin sign folds to k, so a mixed pair can still match.
  if (ascii(a) && ascii(b)) {
    // Lengths decide only here, where folding keeps them; in full folding one sharp s equals two
    // letters.
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
      if (lower(a[i]) != lower(b[i])) return false;
    return true;
  }
  const std::u16string wa = Utf8ToUtf16(a);
  const std::u16string wb = Utf8ToUtf16(b);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t order = u_strCaseCompare(wa.data(), static_cast<int32_t>(wa.size()), wb.data(),
                                         static_cast<int32_t>(wb.size()), U_FOLD_CASE_DEFAULT,
                                         &status);
  // A comparison that ICU cannot carry out counts as different.
  return U_SUCCESS(status) && order == 0;
}

size_t Utf8PrefixLength(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  // text[end] is the first byte left out, and exists because text is longer than max_bytes. For
  // "a" followed by the bytes C3 A4 and a limit of 2, it is A4, a continuation byte, so end moves
  // back to 1.
  size_t end = max_bytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && U8_IS_TRAIL(static_cast<uint8_t>(text[end]))) --end;
  return end;
}

size_t Utf16PrefixLength(std::u16string_view text, size_t max_units) {
  if (text.size() <= max_units) return text.size();
  if (max_units > 0 && U16_IS_LEAD(text[max_units - 1]) && U16_IS_TRAIL(text[max_units])) {
    return max_units - 1;
  }
  return max_units;
}

// The result is a view into the caller's text and lasts no longer than it. The unsigned casts keep
// UTF-8 bytes above 0x7F from comparing as negative and being trimmed.
std::string_view Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<uint8_t>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<uint8_t>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

// With a single quote, a'b becomes 'a''b', and empty text becomes two quotes.
std::string QuotedString(std::string_view text, char quote) {
  std::string quoted(1, quote);
  for (char c : text) {
    quoted += c;
    if (c == quote) quoted += quote;
  }
  quoted += quote;
  return quoted;
}

}  // namespace vl
