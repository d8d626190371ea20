// THash_MD4: the Merkle-Damgard machinery shared by the MD4 family of
// hashes: a 64-byte block buffer, a 64-bit byte count and up to 10 digest
// words, padding with 0x80, zeros and the 64-bit little-endian bit count.
// A descendant supplies the initial words (Reset), Compress and DigestSize.
//
// The digest words are kept as little-endian bytes, which is the order the
// family publishes its digests in, so Digest() points into the live state.
//
// Thread use: one thread at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/hash.h"

namespace vl {

class THash_MD4 : public THash {
 public:
  static constexpr size_t kBlockSize = 64;
  static constexpr size_t kMaxDigestWords = 10;

  using THash::THash;
  ~THash_MD4() override;

  // Clears the buffer and count; descendants then set the initial words.
  void Reset() override;
  void Update(const void* data, size_t size) override;
  void Finish() override;

 protected:
  // Folds one 64-byte block into the digest words.
  virtual void Compress(const uint8_t* block) = 0;

  uint32_t DigestWord(size_t i) const;
  void SetDigestWord(size_t i, uint32_t value);

  const uint8_t* DigestBytes() const override { return digest_; }
  uint8_t* DigestBytes() override { return digest_; }

 private:
  uint8_t buffer_[kBlockSize] = {};
  size_t buffered_ = 0;
  uint64_t count_ = 0;  // bytes added since Reset
  uint8_t digest_[kMaxDigestWords * 4] = {};
};

}  // namespace vl
