// THash_RipeMD256: the RIPEMD-256 hash (two parallel lines of four words,
// four rounds of 16 steps, 64-byte blocks, 32-byte digest). Ciphers hash
// their key strings with it, so its output decides whether stored data can
// be deciphered: it must be the published algorithm exactly.
//
// Thread use: one thread at a time per object; RipeMD256Digest is free of
// shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/md4.h"

namespace vl {

class THash_RipeMD256 : public THash_MD4 {
 public:
  static constexpr size_t kDigestSize = 32;

  explicit THash_RipeMD256(std::shared_ptr<TProtection> protection = nullptr);

  void Reset() override;
  size_t DigestSize() const override { return kDigestSize; }

 protected:
  void Compress(const uint8_t* block) override;
};

// The RIPEMD-256 digest of `size` bytes at `data`, in one call.
void RipeMD256Digest(const void* data, size_t size, uint8_t digest[32]);

}  // namespace vl
