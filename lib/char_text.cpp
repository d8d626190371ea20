#include "lib/char_text.h"

#include <cstdint>
#include <cstring>

#include <unicode/utf8.h>

#include "lib/char_tables.h"

namespace vl {

char32_t NextChar(std::string_view text, size_t& pos) {
  const auto byte = static_cast<uint8_t>(text[pos]);
  if (byte < 0x80) {
    ++pos;
    return byte;
  }
  // U8_NEXT reads at most `length` bytes; offsets beyond INT32_MAX never
  // reach it because a character is at most four bytes from pos.
  const size_t rest = text.size() - pos;
  const int32_t length = rest > 4 ? 4 : static_cast<int32_t>(rest);
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data() + pos), i, length, c);
  if (c < 0) {
    ++pos;
    return kIllFormedBase + byte;
  }
  pos += static_cast<size_t>(i);
  return static_cast<char32_t>(c);
}

TCharText SplitChars(std::string_view text, bool upper) {
  TCharText result;
  result.chars.reserve(text.size());
  result.offsets.reserve(text.size() + 1);
  size_t pos = 0;
  while (pos < text.size()) {
    result.offsets.push_back(pos);
    const char32_t c = NextChar(text, pos);
    result.chars.push_back(upper ? UpperChar(c) : c);
  }
  result.offsets.push_back(text.size());
  return result;
}

void AppendChar(std::string& out, char32_t c) {
  if (c >= kIllFormedBase) {
    out.push_back(static_cast<char>(c - kIllFormedBase));
  } else if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight ASCII bytes upper-cased at once: a byte from 'a' (0x61) to 'z'
// (0x7A) gets its high bit set by + 0x1F and not by + 0x05, and loses 0x20.
uint64_t UpperAsciiWord(uint64_t word) {
  const uint64_t from_a = word + 0x1F1F1F1F1F1F1F1Full;
  const uint64_t past_z = word + 0x0505050505050505ull;
  return word ^ (((from_a ^ past_z) & kHighBits) >> 2);
}

}  // namespace

bool UpperTextInto(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  bool well_formed = true;
  size_t pos = 0;
  while (pos < text.size()) {
    // Most text is ASCII: no decoding, no table look-up, and eight bytes
    // at a time while they last.
    size_t end = pos;
    while (end + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + end, 8);
      if ((word & kHighBits) != 0) break;
      end += 8;
    }
    while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    if (end > pos) {
      const size_t at = out.size();
      out.resize(at + (end - pos));
      char* to = out.data() + at;
      for (; pos + 8 <= end; pos += 8, to += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + pos, 8);
        word = UpperAsciiWord(word);
        std::memcpy(to, &word, 8);
      }
      for (; pos < end; ++pos, ++to) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        *to = static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte);
      }
      continue;
    }
    const char32_t c = NextChar(text, pos);
    if (c >= kIllFormedBase) well_formed = false;
    AppendChar(out, UpperChar(c));
  }
  return well_formed;
}

std::string UpperText(std::string_view text) {
  std::string out;
  UpperTextInto(text, out);
  return out;
}

}  // namespace vl
