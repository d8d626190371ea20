/*
 * Cuts a byte stream into 64-byte blocks for the descendant's Compress and pads the last one.
 * Update tops up a partly filled buffer first, compresses whole blocks straight from the input and
 * keeps the rest. Between calls fewer than 64 bytes are buffered, so Finish has room for its
 * padding byte.
 */
#include "crypto/md4.h"

#include <algorithm>
#include <cstring>

#include "crypto/secure_wipe.h"

namespace vl {

THash_MD4::~THash_MD4() {
  SecureWipe(buffer_, sizeof(buffer_));
  SecureWipe(digest_, sizeof(digest_));
}

void THash_MD4::Reset() {
  std::memset(buffer_, 0, sizeof(buffer_));
  buffered_ = 0;
  count_ = 0;
  std::memset(digest_, 0, sizeof(digest_));
}

void THash_MD4::Update(const void* data, size_t size) {
  if (data == nullptr || size == 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  count_ += size;
  if (buffered_ > 0) {
    const size_t n = std::min(size, kBlockSize - buffered_);
    std::memcpy(buffer_ + buffered_, p, n);
    buffered_ += n;
    p += n;
    size -= n;
    if (buffered_ < kBlockSize) return;
    Compress(buffer_);
    buffered_ = 0;
  }
  for (; size >= kBlockSize; p += kBlockSize, size -= kBlockSize) Compress(p);
  std::memcpy(buffer_, p, size);
  buffered_ = size;
}

void THash_MD4::Finish() {
  // The length is taken from the data alone; padding goes straight into the buffer and is not
  // counted.
  const uint64_t bits = count_ * 8;
  buffer_[buffered_++] = 0x80;
  // The count needs the last 8 bytes. With 55 bytes buffered, 0x80 makes 56 and all fits; with 56
  // it makes 57, so a second block is needed.
  if (buffered_ > kBlockSize - 8) {
    std::memset(buffer_ + buffered_, 0, kBlockSize - buffered_);
    Compress(buffer_);
    buffered_ = 0;
  }
  std::memset(buffer_ + buffered_, 0, kBlockSize - 8 - buffered_);
  for (size_t i = 0; i < 8; ++i) buffer_[kBlockSize - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  Compress(buffer_);
  // Only the buffer and counters are cleared; the digest words stay for the caller to read.
  std::memset(buffer_, 0, sizeof(buffer_));
  buffered_ = 0;
  count_ = 0;
}

uint32_t THash_MD4::DigestWord(size_t i) const {
  const uint8_t* p = digest_ + 4 * i;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void THash_MD4::SetDigestWord(size_t i, uint32_t value) {
  uint8_t* p = digest_ + 4 * i;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace vl
