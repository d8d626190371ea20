#include "crypto/crc.h"

#include <algorithm>
#include <array>
#include <limits>

#include <zlib.h>

namespace vl {
namespace {

template <class T>
constexpr std::array<T, 256> ReflectedTable(T polynomial) {
  std::array<T, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    T v = static_cast<T>(i);
    for (int bit = 0; bit < 8; ++bit) {
      v = (v & 1) ? static_cast<T>((v >> 1) ^ polynomial) : static_cast<T>(v >> 1);
    }
    table[i] = v;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = ReflectedTable<uint16_t>(0xA001);
constexpr std::array<uint32_t, 256> kCrc32Table = ReflectedTable<uint32_t>(0xEDB88320u);

static_assert(kCrc16Table[1] == 0xC0C1 && kCrc16Table[255] == 0x4040);
static_assert(kCrc32Table[1] == 0x77073096u && kCrc32Table[255] == 0x2D02EF8Du);

}  // namespace

uint32_t CRC16(uint32_t start, const void* data, size_t size) {
  if (data == nullptr) return start;
  const auto* p = static_cast<const uint8_t*>(data);
  uint16_t crc = static_cast<uint16_t>(start);
  for (size_t i = 0; i < size; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ p[i]) & 0xFF]);
  return (start & 0xFFFF0000u) | crc;
}

uint32_t CRC32(uint32_t start, const void* data, size_t size) {
  if (data == nullptr) return start;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t crc = start;
  // Longer runs (journal records of whole pages, BLOB values) through
  // zlib's CRC-32 of the same polynomial, which works on words; it inverts
  // the running value before and after, which this routine leaves to the
  // caller.
  constexpr size_t kWordwiseFrom = 64;
  while (size >= kWordwiseFrom) {
    const size_t n = std::min<size_t>(size, std::numeric_limits<uInt>::max());
    crc = ~static_cast<uint32_t>(crc32(~crc & 0xFFFFFFFFul, p, static_cast<uInt>(n)));
    p += n;
    size -= n;
  }
  for (size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ kCrc32Table[(crc ^ p[i]) & 0xFF];
  return crc;
}

}  // namespace vl
