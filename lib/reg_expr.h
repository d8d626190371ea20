// Regular-expression searches of the text compare methods, on Qt's
// QRegularExpression.
//
// Every expression runs with the same settings: case-insensitive; quantifiers
// match as little as possible (the greedy modifier is off, so a "?" after a
// quantifier makes that one greedy again); not anchored; \w, \d and the
// character classes know Unicode letters and digits, since the text is UTF-8.
// Positions and lengths are 1-based byte positions and byte counts in the
// UTF-8 value; a byte that is not well-formed UTF-8 stands for U+FFFD in the
// search.
//
// An expression that does not compile raises ERegExprError.
//
// Thread use: free functions; each thread keeps its own compiled-expression
// cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exception.h"

namespace vl {

class ERegExprError : public Exception {
 public:
  using Exception::Exception;
};

// The regular expression of a search pattern, one piece per pattern
// character: blank "\x20", "#" "\d", "$" "\w", "*" ".*", "." "\.", "?" ".{1}",
// "@" "[a-zA-Z]", "^" "\d+?", "~" "\W"; every other character stands for
// itself unescaped, so "(", "[", "+" and "\" keep their regular-expression
// meaning.
std::string PatternToRegExpr(std::string_view pattern);

// True when expression matches somewhere in value.
bool ContainsRegExpr(std::string_view value, std::string_view expression);

// Searches value for expression from byte position |position| (0 counts as
// 1). On a match, position := the match's position and the result is its
// length; otherwise position := 0 and the result is 0.
int64_t MatchRegExprStr(std::string_view value, std::string_view expression, int64_t& position);

// MatchRegExprStr with the expression of a search pattern.
int64_t MatchPatternStr(std::string_view value, std::string_view pattern, int64_t& position);

}  // namespace vl
