#include "crypto/checksum.h"

#include "crypto/crc.h"

namespace vl {

uint32_t CalcChecksum(const void* data, size_t size, uint8_t checksum_type) {
  if (data == nullptr) return 0;
  const auto* p = static_cast<const uint8_t*>(data);
  switch (checksum_type) {
    case kChecksumXor: {
      uint32_t sum = 0;
      for (size_t i = 0; i + 4 <= size; i += 4) {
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
