#include "base/like_match.h"

#include <cstddef>
#include <cstdint>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "base/collation.h"

namespace vl {
namespace {

// Length in units of the character that starts at i (i < s.size()).
size_t CharUnits(std::string_view s, size_t i) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + i);
  const size_t rest = s.size() - i;
  // A character is at most 4 bytes; ICU's macro wants a 32-bit length.
  const int32_t length = static_cast<int32_t>(rest < 4 ? rest : 4);
  int32_t n = 0;
  U8_FWD_1(p, n, length);
  return static_cast<size_t>(n);
}

size_t CharUnits(std::u16string_view s, size_t i) {
  if (U16_IS_LEAD(s[i]) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) return 2;
  return 1;
}

// The greedy matcher with one backtrack point. A "%" first stands for
// nothing; whenever the characters after it fail to match, the most recent
// "%" takes one more character of the text and matching resumes after it.
// Earlier "%"s never need to move: whatever they could absorb the latest one
// can absorb as well, so this gives the same answer as trying every split.
template <class View>
bool Match(const TCollation& collation, View text, View pattern, bool case_insensitive) {
  using Unit = typename View::value_type;
  constexpr Unit kAny = static_cast<Unit>('%');
  constexpr Unit kOne = static_cast<Unit>('_');
  constexpr size_t kNone = static_cast<size_t>(-1);

  size_t t = 0;
  size_t p = 0;
  size_t resume_pattern = kNone;  // pattern position just after the last "%"
  size_t resume_text = 0;         // text position that "%" stands up to
  while (t < text.size()) {
    if (p < pattern.size()) {
      if (pattern[p] == kAny) {
        while (p < pattern.size() && pattern[p] == kAny) ++p;
        if (p == pattern.size()) return true;  // a trailing "%" takes all the rest
        resume_pattern = p;
        resume_text = t;
        continue;
      }
      const size_t text_units = CharUnits(text, t);
      const size_t pattern_units = CharUnits(pattern, p);
      if (pattern[p] == kOne ||
          collation.CharsEqual(text.substr(t, text_units), pattern.substr(p, pattern_units),
                               case_insensitive)) {
        t += text_units;
        p += pattern_units;
        continue;
      }
    }
    if (resume_pattern == kNone) return false;
    resume_text += CharUnits(text, resume_text);
    t = resume_text;
    p = resume_pattern;
  }
  // The text is used up: a "%" takes nothing only as the pattern's last
  // character, so the rest must be empty or one "%" (a run of two or more
  // matches every text but the empty rest).
  return p == pattern.size() || (p + 1 == pattern.size() && pattern[p] == kAny);
}

}  // namespace

bool MatchLike(std::string_view text, std::string_view pattern, bool case_insensitive) {
  return Match(Collation(), text, pattern, case_insensitive);
}

bool MatchLikeW(std::u16string_view text, std::u16string_view pattern, bool case_insensitive) {
  return Match(Collation(), text, pattern, case_insensitive);
}

}  // namespace vl
