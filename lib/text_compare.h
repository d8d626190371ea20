// The seven text compare methods: how a search text is compared with a field
// value by the record search, the quick find and the list editor.
//
// Thread use: pure functions (the expression methods keep a per-thread
// compiled-expression cache, see lib/reg_expr.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace vl {

// Stored and passed as a byte; DO NOT CHANGE THESE VALUES.
enum class TTextCompareMethod : uint8_t {
  tcmExactMatch = 0,       // same characters after upper-casing both
  tcmContainsText = 1,     // occurs in the value; an empty text or value never matches
  tcmContainsWord = 2,     // occurs between word delimiters; an empty text never matches
  tcmStartsWith = 3,       // the value begins with it; an empty text always matches
  tcmEndsWith = 4,         // the value ends with it; an empty text always matches
  tcmContainsPattern = 5,  // the expression of the pattern matches somewhere
  tcmRegExpr = 6,          // the text, as a regular expression, matches somewhere
};

// Whether value matches search_text by method. Methods 0 to 4 compare
// through TStringManager; 5 and 6 raise ERegExprError for an expression that
// does not compile. A number outside 0..6 matches nothing.
bool CompareTextByMethod(std::string_view search_text, std::string_view value,
                         TTextCompareMethod method);

}  // namespace vl
