// The layout of a new single-file store: compact, normal or large pages and
// extents. Passed around as a byte; the store maps each value to its page and
// extent sizes and rejects any other value, so the ordinals are fixed:
// DO NOT CHANGE THESE VALUES.
#pragma once

#include <cstdint>

namespace vl {

enum TDatabaseFileMode : uint8_t {
  dfmCompact = 0,
  dfmNormal = 1,
  dfmLarge = 2,
};

}  // namespace vl
