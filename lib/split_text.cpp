/*
 * Cuts text into views without copying, keeping empty pieces: "a,,b" gives "a", "" and "b".
 */
#include "lib/split_text.h"

namespace vl {

std::vector<std::string_view> SplitText(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    // Without a separator, substr took the whole remainder.
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

}  // namespace vl
