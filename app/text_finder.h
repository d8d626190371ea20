// TTextFinder: one search text compared with many values by a text compare
// method, as CompareTextByMethod (lib/text_compare.h) compares them, at the
// cost of one pass over each value.
//
// CompareTextByMethod upper-cases both texts character by character (each
// code point on its own: "ß" stays "ß", the dotless and dotted i keep their
// own upper cases) and compares the characters. For a well-formed UTF-8
// value and search text the same results come from the bytes: the value is
// upper-cased the same way, once, into a buffer kept from value to value,
// and the byte comparisons of well-formed UTF-8 texts find only whole
// characters. Exact Match, Contains Text, Starts with Text and Ends with
// Text take this path; a value or search text with a byte that is not
// well-formed UTF-8, and the other methods, go through CompareTextByMethod.
//
// The buffer holds upper-cased values (notes, passwords): it is wiped when
// the finder goes.
//
// Thread use: one thread per finder.
#pragma once

#include <string>
#include <string_view>

#include "lib/text_compare.h"

namespace vl {

class TTextFinder {
 public:
  TTextFinder(std::string_view search_text, TTextCompareMethod method);
  ~TTextFinder();
  TTextFinder(const TTextFinder&) = delete;
  TTextFinder& operator=(const TTextFinder&) = delete;

  bool Matches(std::string_view value);

 private:
  std::string search_;
  TTextCompareMethod method_;
  bool by_bytes_ = false;
  std::string needle_;  // the search text upper-cased
  std::string folded_;  // the value last compared, upper-cased
};

}  // namespace vl
