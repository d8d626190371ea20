// Upper-casing a text in one pass against upper-casing it character by
// character: every ASCII byte, runs long and short, with characters that
// are not ASCII (or bytes that are not UTF-8) at every place in and around
// a run of eight.
#include "lib/char_text.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "lib/char_tables.h"

namespace vl {
namespace {

std::string UpperByCharacters(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) AppendChar(out, UpperChar(NextChar(text, pos)));
  return out;
}

TEST(CharTextTest, UpperTextIntoUpperCasesEachCharacterAsItsCharacterDoes) {
  std::string ascii;
  for (int b = 1; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
  ascii.push_back('\0');
  const std::string others[] = {"é", "ı", "ß", "σ", "\xc3", "\xa9", "ǅ"};
  std::string out = "left over";
  for (const std::string& other : others) {
    for (size_t at = 0; at <= 17; ++at) {
      for (const std::string& base : {ascii, std::string("abcdefghijklmnopqrstuvwxyz`{@[")}) {
        std::string text = base.substr(0, std::min(base.size(), at + 9));
        text.insert(std::min(at, text.size()), other);
        SCOPED_TRACE(::testing::PrintToString(text));
        const bool well_formed = UpperTextInto(text, out);
        EXPECT_EQ(out, UpperByCharacters(text));
        EXPECT_EQ(well_formed, other != "\xc3" && other != "\xa9");
      }
    }
  }
  EXPECT_TRUE(UpperTextInto(ascii, out));
  EXPECT_EQ(out, UpperByCharacters(ascii));
  EXPECT_TRUE(UpperTextInto("", out));
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace vl
