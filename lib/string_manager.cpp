/*
 * Compares and searches text as arrays of upper-cased characters, each paired with its byte offset
 * in the original text. Matching runs on character indexes, and the offsets turn a hit back into a
 * byte position or a cut point, because upper-casing may change a character's byte length.
 * Case-sensitive work skips the arrays and searches the bytes directly.
 */
#include "lib/string_manager.h"

#include <algorithm>

#include "lib/char_text.h"
#include "lib/start_position.h"

namespace vl {
namespace {

// The index of the first character that starts at or after byte offset
// `from`.
size_t FirstCharAtOrAfter(const TCharText& text, size_t from) {
  // The last entry of offsets is the text's length, not a character, so it is left out. When no
  // character starts that late the result is text.size().
  const auto it = std::lower_bound(text.offsets.begin(), text.offsets.end() - 1, from);
  return static_cast<size_t>(it - text.offsets.begin());
}

// The caller must make sure that at + sub.size() does not exceed text.size(); std::equal does not
// check the end of text.
bool MatchesAt(const TCharText& text, size_t at, const TCharText& sub) {
  return std::equal(sub.chars.begin(), sub.chars.end(),
                    text.chars.begin() + static_cast<std::ptrdiff_t>(at));
}

// Finds the first occurrence of sub in s starting at or after byte position
// start (1-based) for which accept(text, index) holds; returns its character
// index or npos.
template <typename Accept>
size_t FindChars(const TCharText& text, const TCharText& sub, int64_t start, Accept accept) {
  // An empty sub would match everywhere, so it is turned away before the loop.
  if (sub.size() == 0 || sub.size() > text.size()) return std::string_view::npos;
  const size_t from = FirstCharAtOrAfter(text, static_cast<size_t>(std::max<int64_t>(start, 1) - 1));
  for (size_t i = from; i + sub.size() <= text.size(); ++i) {
    // An occurrence that accept refuses does not end the search; the next try starts one character
    // further on, so overlapping occurrences are seen too.
    if (MatchesAt(text, i, sub) && accept(i)) return i;
  }
  return std::string_view::npos;
}

// Shared checks of PosText and PosWord: an empty sub, or an s shorter than
// start, finds nothing.
bool NothingToFind(std::string_view sub, std::string_view s, int64_t start) {
  return sub.empty() || static_cast<int64_t>(s.size()) < std::max<int64_t>(start, 1);
}

}  // namespace

bool TStringManager::SameText(std::string_view a, std::string_view b) const {
  // Equal bytes need no splitting, which spares the two arrays in the common exact case.
  if (a == b) return true;
  return SplitChars(a, true).chars == SplitChars(b, true).chars;
}

size_t TStringManager::PosText(std::string_view sub, std::string_view s, int64_t start) const {
  if (NothingToFind(sub, s, start)) return 0;
  const TCharText text = SplitChars(s, true);
  const size_t i = FindChars(text, SplitChars(sub, true), start, [](size_t) { return true; });
  // Turns the character index into a 1-based byte position. For "b" in "aéb" the index is 2, the
  // offset 3 and the result 4.
  return i == std::string_view::npos ? 0 : text.offsets[i] + 1;
}

size_t TStringManager::PosWord(std::string_view sub, std::string_view s, int64_t start,
                               const TCharSet& delimiters) const {
  if (NothingToFind(sub, s, start)) return 0;
  const TCharText text = SplitChars(s, true);
  const TCharText word = SplitChars(sub, true);
  // With a blank as delimiter, "art" in "part art" is refused at index 1 because "P" precedes it,
  // and accepted at index 5, giving position 6. The neighbours are tested in their upper-cased
  // form.
  const size_t i = FindChars(text, word, start, [&](size_t at) {
    const size_t after = at + word.size();
    return (at == 0 || delimiters.Contains(text.chars[at - 1])) &&
           (after == text.size() || delimiters.Contains(text.chars[after]));
  });
  return i == std::string_view::npos ? 0 : text.offsets[i] + 1;
}

bool TStringManager::StartsText(std::string_view sub, std::string_view s) const {
  if (sub.empty()) return true;
  const TCharText text = SplitChars(s, true);
  const TCharText prefix = SplitChars(sub, true);
  return prefix.size() <= text.size() && MatchesAt(text, 0, prefix);
}

bool TStringManager::EndsText(std::string_view sub, std::string_view s) const {
  if (sub.empty()) return true;
  const TCharText text = SplitChars(s, true);
  const TCharText suffix = SplitChars(sub, true);
  return suffix.size() <= text.size() && MatchesAt(text, text.size() - suffix.size(), suffix);
}

std::string TStringManager::CollapseChar(std::string_view s, char c, bool upper) const {
  std::string out;
  out.reserve(s.size());
  bool pending = false;  // a run of c seen after some other character
  for (const char ch : s) {
    if (ch == c) {
      // A run at the start leaves out empty and is dropped; a run at the end stays pending and is
      // not written. With blanks, "  a  b " becomes "a b".
      pending = !out.empty();
      continue;
    }
    if (pending) out.push_back(c);
    pending = false;
    out.push_back(ch);
  }
  return upper ? UpperText(out) : out;
}

std::string TStringManager::ReplaceText(std::string_view s, std::string_view old_text,
                                        std::string_view new_text, bool ignore_case) const {
  if (s.empty() || old_text.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  if (!ignore_case) {
    size_t pos = 0;
    for (size_t hit = s.find(old_text); hit != std::string_view::npos;
         hit = s.find(old_text, pos)) {
      out.append(s.substr(pos, hit - pos)).append(new_text);
      // Continuing after the hit in s, not in out, keeps inserted text from being searched.
      pos = hit + old_text.size();
    }
    out.append(s.substr(pos));
    return out;
  }
  const TCharText text = SplitChars(s, true);
  const TCharText old_chars = SplitChars(old_text, true);
  size_t copied = 0;  // bytes of s already in out or replaced
  size_t i = 0;
  while (i + old_chars.size() <= text.size()) {
    if (MatchesAt(text, i, old_chars)) {
      out.append(s.substr(copied, text.offsets[i] - copied)).append(new_text);
      i += old_chars.size();
      // When the match ends the text, i equals text.size() and offsets[i] is the closing length.
      // For "ab" in "xAbx" the match at index 1 copies "x", then i and copied become 3 and the
      // final append adds the last "x".
      copied = text.offsets[i];
    } else {
      ++i;
    }
  }
  out.append(s.substr(copied));
  return out;
}

void ReplaceTextStr(std::string& s, std::string_view old_text, std::string_view new_text,
                    bool ignore_case) {
  // The result is complete before s is assigned, so old_text and new_text may view parts of s.
  s = StringManager.ReplaceText(s, old_text, new_text, ignore_case);
}

size_t PosFromStr(std::string_view s, std::string_view sub, int64_t start) {
  if (sub.empty()) return 0;
  const uint64_t from = OffsetOfAbsoluteStart(start);
  // Compared unsigned, so even the huge offset of the most negative start ends here.
  if (from >= s.size()) return 0;
  const size_t hit = s.find(sub, static_cast<size_t>(from));
  return hit == std::string_view::npos ? 0 : hit + 1;
}

}  // namespace vl
