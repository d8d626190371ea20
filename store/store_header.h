// TStoreHeader: the 256-byte header at offset 0 of a single-file store's
// logical file (page 0 holds nothing else).
//
// Byte layout (little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//        0     8  Signature "TVSFSSGN"
//        8     4  CheckWord: XOR of the 61 32-bit words at offsets 12..255
//       12     4  Version: IEEE single; 2.7 in every store this system makes
//       16     4  PageSize: bytes per page
//       20     4  ExtentPageCount: pages per extent
//       24     4  FirstDataPage: always 1
//       28     4  GAMPageCount
//       32     4  PFSPageCount
//       36     4  DIRPageCount
//       40     4  FirstDIRPageNo (0 until the first directory page exists)
//       44     4  DIRItemCount (deleted items included)
//       48     4  PageCount: pages covered by the maps, page 0 included
//       52   172  PasswordRecord (crypto/password_record.h); zero without one
//      224     1  Encrypted: 1 when the pages are enciphered
//      225    31  reserved (zero)
//
// Decoding accepts any bytes; CheckGeometry decides whether the numbers
// describe a store this code can work on.
//
// Thread use: plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/password_record.h"

namespace vl {

struct TStoreHeader {
  static constexpr size_t kSize = 256;
  static constexpr std::string_view kSignature = "TVSFSSGN";
  static constexpr float kVersion = 2.7f;
  static constexpr int32_t kMinPageSize = 544;  // one 512-byte item + page header
  // Larger pages are not made by any file mode; the cap keeps the per-page
  // buffers and map arithmetic of a damaged header small.
  static constexpr int32_t kMaxPageSize = 65536;
  // The file modes use 2 to 16 pages per extent; the cap bounds how much
  // one allocation can grow the file when a header is damaged.
  static constexpr int32_t kMaxExtentPageCount = 1024;
  static constexpr int32_t kFirstDataPage = 1;

  char Signature[8] = {};
  uint32_t CheckWord = 0;
  float Version = 0;
  int32_t PageSize = 0;
  int32_t ExtentPageCount = 0;
  int32_t FirstDataPage = 0;
  int32_t GAMPageCount = 0;
  int32_t PFSPageCount = 0;
  int32_t DIRPageCount = 0;
  int32_t FirstDIRPageNo = 0;
  int32_t DIRItemCount = 0;
  int32_t PageCount = 0;
  TPasswordRecord PasswordRecord;
  uint8_t Encrypted = 0;

  void Encode(uint8_t (&out)[kSize]) const;
  static TStoreHeader Decode(const uint8_t (&in)[kSize]);
  // XOR of the 61 words at 12..255 of an encoded header.
  static uint32_t ComputeCheckWord(const uint8_t (&raw)[kSize]);

  bool SignatureValid() const;

  // Raises the header's corrupted error (store/corruption.h, page 0, the
  // offset of the first bad field) unless the geometry and counts are
  // usable: page size and extent size in range, FirstDataPage 1, PageCount
  // at least 1, the map and directory counts no larger than the pages they
  // would need, the first directory page inside the store.
  void CheckGeometry() const;
};

}  // namespace vl
