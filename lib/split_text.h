// Splitting a text at a separator character.
#pragma once

#include <string_view>
#include <vector>

namespace vl {

// The pieces of text between separators: n separators give n + 1 pieces (an
// empty text gives one empty piece). The views point into text.
std::vector<std::string_view> SplitText(std::string_view text, char separator);

}  // namespace vl
