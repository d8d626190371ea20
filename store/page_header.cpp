/*
 * Converts a page header to and from its 32 stored bytes field by field, so padding inside the
 * struct never reaches the file.
 */
#include "store/page_header.h"

#include <bit>
#include <cstring>

namespace vl {

void TPageHeader::Encode(uint8_t* out) const {
  // Clears all 32 bytes first, so bytes 11 to 31 are zero whatever out held.
  std::memset(out, 0, kSize);
  std::memcpy(out + 0, &NextPageNo, 4);
  std::memcpy(out + 4, &Checksum, 4);
  out[8] = PageType;
  out[9] = EncryptionType;
  out[10] = ChecksumType;
}

TPageHeader TPageHeader::Decode(const uint8_t* in) {
  TPageHeader h;
  std::memcpy(&h.NextPageNo, in + 0, 4);
  std::memcpy(&h.Checksum, in + 4, 4);
  h.PageType = in[8];
  h.EncryptionType = in[9];
  h.ChecksumType = in[10];
  return h;
}

// Stored integers are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little);
static_assert(TPageHeader::kSize == 4 + 4 + 1 + 1 + 1 + 21);

}  // namespace vl
