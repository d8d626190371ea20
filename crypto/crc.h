// The checksums CRC16 and CRC32 (table-driven; long CRC32 runs word-wise). Their values are stored in
// page headers, password records and record CRC texts: DO NOT CHANGE THEM.
//
//   CRC16: reflected polynomial 0xA001 (0x8005 taken least significant bit
//          first); works on the low 16 bits of `start`, the high 16 bits come
//          back unchanged.
//   CRC32: reflected polynomial 0xEDB88320 (0x04C11DB7 taken least
//          significant bit first).
// Neither applies an initial value or a final inversion: callers choose them
// (the common CRC-32 starts from 0xFFFFFFFF and inverts the result).
// Null data or size 0 return `start`.
//
// Thread use: any thread; the tables are constants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vl {

uint32_t CRC16(uint32_t start, const void* data, size_t size);
uint32_t CRC32(uint32_t start, const void* data, size_t size);

}  // namespace vl
