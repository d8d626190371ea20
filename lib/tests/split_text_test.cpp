#include "lib/split_text.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace vl {
namespace {

TEST(SplitText, PiecesBetweenSeparators) {
  using V = std::vector<std::string_view>;
  // n separators give n + 1 pieces, empty ones included, so an empty text still gives one empty
  // piece.
  EXPECT_EQ(SplitText("", ','), V{""});
  EXPECT_EQ(SplitText("a", ','), V{"a"});
  EXPECT_EQ(SplitText("a,b,,c", ','), (V{"a", "b", "", "c"}));
  EXPECT_EQ(SplitText(",", ','), (V{"", ""}));
}

}  // namespace
}  // namespace vl
