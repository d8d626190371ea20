/*
 * Flush ends a stream with four bytes, and the decoder's constructor takes in the first four, top
 * byte first.
 */
#include "base/ppmd_range_coder.h"

namespace vl {

void PpmRangeEncoder::Flush() {
  for (int i = 0; i < 4; ++i) {
    Put(static_cast<uint8_t>(low_ >> 24));
    low_ <<= 8;
  }
}

PpmRangeDecoder::PpmRangeDecoder(const uint8_t* in, size_t size) : in_(in), size_(size) {
  for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | Next();
}

}  // namespace vl
