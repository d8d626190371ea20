// LIKE matching of the engine's filters and SQL: "%" stands for any run of
// characters (also none), "_" for exactly one character; there is no escape
// character and no character class. Every other pattern character must equal
// the text's character under the process-wide collation (base/collation.h),
// ignoring case when asked.
//
// A character is a code point, not a byte or a UTF-16 unit: "_" takes a whole
// UTF-8 sequence or a whole surrogate pair. An ill-formed UTF-8 sequence or an
// unpaired surrogate counts as one character that equals only itself.
//
// The matcher is iterative: it remembers the last "%" and where in the text
// that "%" began to stand, and on a mismatch lets that "%" take one more
// character. Time is at most text length x pattern length character compares
// whatever the number of "%", and no memory is allocated.
//
// Thread use: no state of its own; safe from any thread (see Collation()).
#pragma once

#include <string_view>

namespace vl {

// LIKE on UTF-8 text.
bool MatchLike(std::string_view text, std::string_view pattern, bool case_insensitive);
// LIKE on UTF-16 text.
bool MatchLikeW(std::u16string_view text, std::u16string_view pattern, bool case_insensitive);

}  // namespace vl
