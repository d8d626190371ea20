// TStringManager: the application's case-insensitive comparisons, searches
// and replacement on UTF-8 text, and the two plain search routines built on
// them.
//
// "Case-insensitive" means: both sides are compared character by character
// after UpperChar (lib/char_tables.h), the simple one-to-one upper-case
// mapping, so two texts are equal only when they have the same number of
// characters ("Straße" and "STRASSE" differ). Positions are 1-based byte
// offsets into the searched text, 0 meaning "none"; a search only finds text
// that starts on a character boundary.
//
// TStringManager has no data; the one instance StringManager is constant and
// exists for the whole run.
//
// Thread use: every function is pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/char_tables.h"

namespace vl {

class TStringManager {
 public:
  // a and b have the same characters after upper-casing.
  bool SameText(std::string_view a, std::string_view b) const;

  // The position of the first occurrence of sub in s that starts at or after
  // byte position start (below 1 counts as 1); 0 when sub is empty, when s is
  // shorter than start, or when there is none.
  size_t PosText(std::string_view sub, std::string_view s, int64_t start = 1) const;

  // As PosText, but only an occurrence whose preceding character (if any) and
  // following character (if any) are in delimiters counts.
  size_t PosWord(std::string_view sub, std::string_view s, int64_t start,
                 const TCharSet& delimiters) const;

  bool ContainsWord(std::string_view sub, std::string_view s, const TCharSet& delimiters) const {
    return PosWord(sub, s, 1, delimiters) != 0;
  }

  // s begins (ends) with sub; true for an empty sub.
  bool StartsText(std::string_view sub, std::string_view s) const;
  bool EndsText(std::string_view sub, std::string_view s) const;

  // s without leading and trailing c and with every inner run of c reduced to
  // one c; upper-cased when upper. c is an ASCII character (a byte of a
  // multi-byte character would cut characters apart).
  std::string CollapseChar(std::string_view s, char c, bool upper) const;

  // s with every occurrence of old_text replaced by new_text, scanning from
  // the left and continuing after each inserted new_text (which is never
  // scanned again). Compared case-insensitively when ignore_case, byte by
  // byte otherwise. s unchanged when s or old_text is empty.
  std::string ReplaceText(std::string_view s, std::string_view old_text,
                          std::string_view new_text, bool ignore_case) const;
};

inline constexpr TStringManager StringManager{};

// s := StringManager.ReplaceText(s, old_text, new_text, ignore_case).
void ReplaceTextStr(std::string& s, std::string_view old_text, std::string_view new_text,
                    bool ignore_case);

// The case-sensitive position of sub in s, searching from byte position
// |start| (0 counts as 1); 0 when sub is empty or there is none.
size_t PosFromStr(std::string_view s, std::string_view sub, int64_t start);

}  // namespace vl
