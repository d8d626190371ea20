#include "base/ppmd_codec.h"

namespace vl {

size_t PPMEncodeBlock(const uint8_t*, size_t, uint8_t*, size_t, int, int) { return 0; }

size_t PPMDecodeBlock(const uint8_t*, size_t, uint8_t*, size_t) { return 0; }

}  // namespace vl
