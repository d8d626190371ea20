#include "lib/paragraphs.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(Paragraphs, CompressSpaces) {
  struct Case {
    std::string s, result;
  };
  const Case cases[] = {
      {"a  b     c", "a b c"},
      {"   ", " "},
      {" a ", " a "},
      {"a\t\tb", "a\t\tb"},  // only blanks
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    CompressSpaces(s);
    EXPECT_EQ(s, c.result) << "[" << c.s << "]";
  }
}

TEST(Paragraphs, FixParagraphs) {
  struct Case {
    std::string s;
    bool unix_breaks;
    std::string result;
  };
  const Case cases[] = {
      {"one\r\ntwo\r\n\r\nthree", false, "one two\r\n\r\nthree\r\n"},
      {"one\ntwo\n\nthree", true, "one two\r\n\r\nthree\r\n"},
      // Several empty lines between paragraphs become one, whatever their number.
      {"a\r\n\r\n\r\nb", false, "a\r\n\r\nb\r\n"},
      {"a\r\n\r\n\r\n\r\nb", false, "a\r\n\r\nb\r\n"},
      {"a\n\n\n\n\nb", true, "a\r\n\r\nb\r\n"},
      // A line of blanks separates paragraphs like an empty one.
      {"a\r\n   \r\nb", false, "a\r\n\r\nb\r\n"},
      // Blanks at line ends and starts collapse into the joining blank.
      {"one  \r\n   two   three", false, "one two three\r\n"},
      {"\r\n\r\nfirst\r\n\r\n", false, "first\r\n"},
      // Only the chosen break joins lines: a lone LF stays inside the line.
      {"a\nb\r\nc", false, "a\nb c\r\n"},
      {"a\r\nb", true, "a\r b\r\n"},
      // A BEL character in the text is text, not a paragraph mark.
      {"a\x07" "b\r\nc", false, "a\x07" "b c\r\n"},
      {"", false, ""},
      {"   ", false, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    FixParagraphs(s, c.unix_breaks);
    EXPECT_EQ(s, c.result) << "[" << c.s << "]";
  }
}

}  // namespace
}  // namespace vl
