/*
 * Keeps a running CRC-32 in four bytes, lowest first, which are also the bytes the hash base reads
 * and alters as the digest. Reset loads all ones, Update folds data in and Finish inverts, so data
 * for a new checksum needs a Reset first. CrcTextChars produces the text form directly, without an
 * object.
 */
#include "crypto/crc32.h"

#include <utility>

#include "crypto/crc.h"

namespace vl {

THash_CRC32::THash_CRC32(std::shared_ptr<TProtection> protection)
    : THash(std::move(protection)) {
  Reset();
}

void THash_CRC32::Reset() { SetValue(0xFFFFFFFFu); }

void THash_CRC32::Update(const void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  SetValue(CRC32(Value(), data, size));
}

// A second call without Reset would invert the value back.
void THash_CRC32::Finish() { SetValue(~Value()); }

uint32_t THash_CRC32::Value() const {
  return uint32_t{digest_[0]} | uint32_t{digest_[1]} << 8 | uint32_t{digest_[2]} << 16 |
         uint32_t{digest_[3]} << 24;
}

void THash_CRC32::SetValue(uint32_t value) {
  for (size_t i = 0; i < kDigestSize; ++i) digest_[i] = static_cast<uint8_t>(value >> (8 * i));
}

void CrcTextChars(const void* data, size_t size, char (&out)[kCrcTextLength]) {
  static constexpr char kBase64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const uint32_t crc = ~CRC32(0xFFFFFFFFu, data, size);
  // The digest bytes lowest first: the first three make four characters,
  // the last one two and the padding.
  const uint32_t first = (crc & 0xFF) << 16 | (crc >> 8 & 0xFF) << 8 | (crc >> 16 & 0xFF);
  // For "abc" the CRC is 0x352441C2: first is 0xC24124 and gives "wkEk", last is 0x35 and gives 13
  // (N) and 1 << 4 = 16 (Q).
  const uint32_t last = crc >> 24;
  out[0] = kBase64[first >> 18 & 63];
  out[1] = kBase64[first >> 12 & 63];
  out[2] = kBase64[first >> 6 & 63];
  out[3] = kBase64[first & 63];
  out[4] = kBase64[last >> 2];
  out[5] = kBase64[(last & 3) << 4];
  out[6] = '=';
  out[7] = '=';
}

std::string CrcText(const void* data, size_t size) {
  return THash::DigestBuffer(HashClassOf<THash_CRC32>, data, size, nullptr, fmtDefault);
}

}  // namespace vl
