// The 0-based byte offset of a 1-based start position that callers may pass
// negative (its absolute value counts) or 0 (counts as 1). Works for the most
// negative value too.
#pragma once

#include <cstdint>

namespace vl {

constexpr uint64_t OffsetOfAbsoluteStart(int64_t start) {
  const uint64_t magnitude =
      start < 0 ? 0 - static_cast<uint64_t>(start) : static_cast<uint64_t>(start);
  return magnitude == 0 ? 0 : magnitude - 1;
}

}  // namespace vl
