/*
 * Maps each compare method to one call, either on StringManager or on the regular expression
 * search.
 */
#include "lib/text_compare.h"

#include "lib/char_tables.h"
#include "lib/reg_expr.h"
#include "lib/string_manager.h"

namespace vl {

bool CompareTextByMethod(std::string_view search_text, std::string_view value,
                         TTextCompareMethod method) {
  switch (method) {
    case TTextCompareMethod::tcmExactMatch:
      return StringManager.SameText(search_text, value);
    case TTextCompareMethod::tcmContainsText:
      // The position is 1-based, so 0 means not found.
      return StringManager.PosText(search_text, value) != 0;
    case TTextCompareMethod::tcmContainsWord:
      return StringManager.ContainsWord(search_text, value, WordDelimiters());
    case TTextCompareMethod::tcmStartsWith:
      return StringManager.StartsText(search_text, value);
    case TTextCompareMethod::tcmEndsWith:
      return StringManager.EndsText(search_text, value);
    case TTextCompareMethod::tcmContainsPattern:
      // The value comes first here, the reverse of the StringManager calls.
      return ContainsRegExpr(value, PatternToRegExpr(search_text));
    case TTextCompareMethod::tcmRegExpr:
      return ContainsRegExpr(value, search_text);
  }
  // Reached for a number without an enumerator. Having no default case lets a compiler warn when a
  // new method is not handled.
  return false;
}

}  // namespace vl
