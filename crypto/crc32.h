// THash_CRC32: the common CRC-32 as a hash (start 0xFFFFFFFF, CRC32 of
// crypto/crc.h, final inversion); the digest is the 4 bytes of the value,
// least significant first.
//
// CrcText is the CRC text stored in every record and BLOB header: the
// Base64 text of those 4 bytes, 8 characters ending in "==" ("abc" gives
// "wkEkNQ=="). It is stored: DO NOT CHANGE IT.
//
// Thread use: one thread at a time per object; CrcText any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/hash.h"

namespace vl {

class THash_CRC32 : public THash {
 public:
  static constexpr size_t kDigestSize = 4;

  explicit THash_CRC32(std::shared_ptr<TProtection> protection = nullptr);

  void Reset() override;
  void Update(const void* data, size_t size) override;
  void Finish() override;
  size_t DigestSize() const override { return kDigestSize; }
  // The current value (after Finish, the CRC-32).
  uint32_t Value() const;

 protected:
  const uint8_t* DigestBytes() const override { return digest_; }
  uint8_t* DigestBytes() override { return digest_; }

 private:
  void SetValue(uint32_t value);

  uint8_t digest_[kDigestSize] = {};  // the value, little-endian
};

// THash::DigestBuffer with THash_CRC32 and the default format.
std::string CrcText(const void* data, size_t size);

// The same 8 characters into `out`, without a hash object or a string: the
// form for checks run on every record read.
inline constexpr size_t kCrcTextLength = 8;
void CrcTextChars(const void* data, size_t size, char (&out)[kCrcTextLength]);

}  // namespace vl
