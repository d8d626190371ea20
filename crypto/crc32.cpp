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

void THash_CRC32::Finish() { SetValue(~Value()); }

uint32_t THash_CRC32::Value() const {
  return uint32_t{digest_[0]} | uint32_t{digest_[1]} << 8 | uint32_t{digest_[2]} << 16 |
         uint32_t{digest_[3]} << 24;
}

void THash_CRC32::SetValue(uint32_t value) {
  for (size_t i = 0; i < kDigestSize; ++i) digest_[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string CrcText(const void* data, size_t size) {
  return THash::DigestBuffer(HashClassOf<THash_CRC32>, data, size, nullptr, fmtDefault);
}

}  // namespace vl
