// Page checksums (stored in every page header of the single-file store).
//
//   type 0: XOR of the size / 4 little-endian 32-bit words of the data
//           (trailing bytes of a size not divisible by 4 do not count)
//   type 1: CRC16 (crypto/crc.h) started from 0, zero-extended
//   other:  0, and every value checks as valid
//
// The type numbers and results are stored: DO NOT CHANGE THEM.
// Thread use: any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vl {

inline constexpr uint8_t kChecksumXor = 0;
inline constexpr uint8_t kChecksumCrc16 = 1;

uint32_t CalcChecksum(const void* data, size_t size, uint8_t checksum_type);
bool CheckChecksum(const void* data, size_t size, uint8_t checksum_type, uint32_t value);

}  // namespace vl
