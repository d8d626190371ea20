#include "crypto/checksum.h"

#include <bit>
#include <cstring>

#include "crypto/crc.h"

// The 64-bit loads below take the bytes in little-endian order.
static_assert(std::endian::native == std::endian::little);

namespace vl {

uint32_t CalcChecksum(const void* data, size_t size, uint8_t checksum_type) {
  if (data == nullptr) return 0;
  const auto* p = static_cast<const uint8_t*>(data);
  switch (checksum_type) {
    case kChecksumXor: {
      // Eight bytes at a time: the low half of each 64-bit little-endian
      // word is an even 32-bit word, the high half an odd one, so folding
      // the halves at the end gives the XOR of all 32-bit words. Four
      // accumulators keep the loads independent.
      uint64_t acc[4] = {0, 0, 0, 0};
      size_t i = 0;
      for (; i + 32 <= size; i += 32) {
        for (size_t k = 0; k < 4; ++k) {
          uint64_t w;
          std::memcpy(&w, p + i + 8 * k, 8);
          acc[k] ^= w;
        }
      }
      for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        acc[0] ^= w;
      }
      const uint64_t all = acc[0] ^ acc[1] ^ acc[2] ^ acc[3];
      uint32_t sum = static_cast<uint32_t>(all) ^ static_cast<uint32_t>(all >> 32);
      if (i + 4 <= size) {
        sum ^= uint32_t{p[i]} | uint32_t{p[i + 1]} << 8 | uint32_t{p[i + 2]} << 16 |
               uint32_t{p[i + 3]} << 24;
      }
      return sum;
    }
    case kChecksumCrc16:
      return CRC16(0, p, size);
    default:
      return 0;
  }
}

bool CheckChecksum(const void* data, size_t size, uint8_t checksum_type, uint32_t value) {
  if (checksum_type != kChecksumXor && checksum_type != kChecksumCrc16) return true;
  return CalcChecksum(data, size, checksum_type) == value;
}

}  // namespace vl
