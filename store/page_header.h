// TPageHeader and TPageBuffer: the 32-byte header at the start of every page
// of a single-file store but page 0, and a page in memory (header plus data
// area).
//
// Byte layout (little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  NextPageNo: signed; next page of a chain (directory and
//                 file map pages), -1 for none; 0 or -1 in other pages
//        4     4  Checksum of the data area as stored (after enciphering),
//                 by ChecksumType; a 16-bit CRC is stored zero-extended
//        8     1  PageType (kPageType*)
//        9     1  EncryptionType: 0 none, 1 Rijndael
//       10     1  ChecksumType: 0 XOR of 32-bit words, 1 16-bit CRC
//       11    21  reserved (written as zero, not interpreted)
//
// The type numbers are stored: DO NOT CHANGE THEM.
// Thread use: plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl {

inline constexpr uint8_t kPageTypeAny = 0;  // a read that accepts every type
inline constexpr uint8_t kPageTypeDirectory = 1;
inline constexpr uint8_t kPageTypeGAM = 2;
inline constexpr uint8_t kPageTypeSGAM = 3;
inline constexpr uint8_t kPageTypePFS = 4;
inline constexpr uint8_t kPageTypeFileMap = 5;
inline constexpr uint8_t kPageTypeFileData = 6;

inline constexpr uint8_t kEncryptionNone = 0;
inline constexpr uint8_t kEncryptionRijndael = 1;

struct TPageHeader {
  static constexpr size_t kSize = 32;

  int32_t NextPageNo = -1;
  uint32_t Checksum = 0;
  uint8_t PageType = 0;
  uint8_t EncryptionType = kEncryptionNone;
  uint8_t ChecksumType = 0;

  // Writes kSize bytes (reserved bytes zero).
  void Encode(uint8_t* out) const;
  // Reads kSize bytes; any bytes form a header.
  static TPageHeader Decode(const uint8_t* in);
};

// A page in memory. Data holds the data area (page size - 32 bytes) or is
// empty for a header-only buffer.
struct TPageBuffer {
  TPageHeader Header;
  std::vector<uint8_t> Data;
};

}  // namespace vl
