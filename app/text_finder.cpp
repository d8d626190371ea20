/*
 * Upper-cases the search text once at construction, then each value into a reused buffer, and
 * compares the bytes. When either text cannot be upper-cased that way, or the method is another
 * one, CompareTextByMethod decides instead.
 */
#include "app/text_finder.h"

#include "crypto/secure_wipe.h"
#include "lib/char_text.h"

namespace vl {

TTextFinder::TTextFinder(std::string_view search_text, TTextCompareMethod method)
    : search_(search_text), method_(method) {
  switch (method) {
    case TTextCompareMethod::tcmExactMatch:
    case TTextCompareMethod::tcmContainsText:
    case TTextCompareMethod::tcmStartsWith:
    case TTextCompareMethod::tcmEndsWith:
      by_bytes_ = UpperTextInto(search_, needle_);
      break;
    default:
      break;
  }
}

TTextFinder::~TTextFinder() {
  SecureWipe(folded_);
  SecureWipe(needle_);
  SecureWipe(search_);
}

bool TTextFinder::Matches(std::string_view value) {
  if (!by_bytes_ || !UpperTextInto(value, folded_)) return CompareTextByMethod(search_, value, method_);
  const std::string_view text(folded_);
  switch (method_) {
    case TTextCompareMethod::tcmExactMatch:
      return text == needle_;
    case TTextCompareMethod::tcmContainsText:
      // find reports an empty needle at position 0 of every value, so without the first test an
      // empty search text would match everything here, as it does for starts and ends.
      return !needle_.empty() && text.find(needle_) != std::string_view::npos;
    case TTextCompareMethod::tcmStartsWith:
      return text.starts_with(needle_);
    case TTextCompareMethod::tcmEndsWith:
      return text.ends_with(needle_);
    default:
      return CompareTextByMethod(search_, value, method_);
  }
}

}  // namespace vl
