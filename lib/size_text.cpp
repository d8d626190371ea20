/*
 * Formats byte counts as decimal megabytes.
 */
#include "lib/size_text.h"

#include <cstdio>

namespace vl {

std::string MegabytesText(int64_t bytes) {
  // The longest int64_t result takes 19 characters.
  char text[40];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace vl
