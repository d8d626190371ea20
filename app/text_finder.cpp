#include "app/text_finder.h"

#include "crypto/secure_wipe.h"
#include "lib/char_tables.h"
#include "lib/char_text.h"

namespace vl {

TTextFinder::TTextFinder(std::string_view search_text, TTextCompareMethod method)
    : search_(search_text), method_(method) {
  switch (method) {
    case TTextCompareMethod::tcmExactMatch:
    case TTextCompareMethod::tcmContainsText:
    case TTextCompareMethod::tcmStartsWith:
    case TTextCompareMethod::tcmEndsWith:
      by_bytes_ = Fold(search_, needle_);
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

bool TTextFinder::Fold(std::string_view value, std::string& out) {
  out.clear();
  out.reserve(value.size());
  size_t pos = 0;
  while (pos < value.size()) {
    const auto byte = static_cast<unsigned char>(value[pos]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte));
      ++pos;
      continue;
    }
    const char32_t c = NextChar(value, pos);
    if (c >= kIllFormedBase) return false;
    AppendChar(out, UpperChar(c));
  }
  return true;
}

bool TTextFinder::Matches(std::string_view value) {
  if (!by_bytes_ || !Fold(value, folded_)) return CompareTextByMethod(search_, value, method_);
  const std::string_view text(folded_);
  switch (method_) {
    case TTextCompareMethod::tcmExactMatch:
      return text == needle_;
    case TTextCompareMethod::tcmContainsText:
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
