// Collation sort keys and the sort-key bounds of a text prefix, under the
// engine's collation (base/collation.h): the same locale and the same two
// strengths, so that sort keys order texts exactly as the engine's compares
// do (ICU guarantees that for keys of one collator).
//
// The bounds of a prefix enclose every text whose primary weights begin
// with the prefix's: lower is the prefix's key cut after the primary level,
// upper that cut followed by the highest bytes. A text that begins with
// the prefix's characters has such weights unless the collation joins the
// prefix's last characters with the text's next ones into one collation
// element (a contraction, such as "ch" under Czech, or a letter with a
// combining mark that the locale sorts as a letter of its own): for such
// prefixes there are no bounds.
//
// Thread use: any thread; the collators are opened once per locale id and
// then only read.
#pragma once

#include <string>
#include <string_view>

namespace vl {

struct TPrefixBounds {
  std::string lower;  // sort-key bytes, compared unsigned
  std::string upper;
};

// The bounds of prefix (UTF-8) at the engine's case-sensitive or
// case-insensitive strength; false when the collation may join the
// prefix's end with what follows it, or the prefix is empty.
bool CollationPrefixBounds(std::string_view prefix, bool case_insensitive, TPrefixBounds& bounds);

// The sort key of text (UTF-8; an ill-formed sequence counts as U+FFFD) at
// that strength, into key.
void CollationSortKey(std::string_view text, bool case_insensitive, std::string& key);

// Sign of a against b as sort keys (bytes compared unsigned).
int CompareSortKeys(std::string_view a, std::string_view b);

}  // namespace vl
