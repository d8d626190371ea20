// THash: the base of the hash and checksum classes.
//
// Use: Reset, Update any number of times, Finish, then read DigestSize()
// bytes at Digest(). A hash is also a protection object, so it can code
// buffers through the slots (used only through chaining):
//   BeginProcess  resets; action 4 then scrambles the digest bytes with
//                 clock-seeded noise.
//   ProcessChunk  action 3 adds the data; actions 2 and 4 replace the data,
//                 chunk by chunk of the digest size, by the digest bytes after
//                 adding the chunk; action 1 adds the digest bytes to the hash
//                 and xors the chunk with the digest bytes that result.
//   EndProcess    finishes for action 3, resets otherwise.
// The chained protection runs before the hash's own step, and after it for
// action 1, so that decoding undoes encoding in reverse order.
//
// A hash class is named by a THashClass, a function that makes an instance.
//
// Thread use: one thread at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/protection.h"
#include "crypto/string_format.h"

namespace vl {

class THash;

// A "class reference": makes a new instance with `protection` chained.
using THashClass = std::unique_ptr<THash> (*)(std::shared_ptr<TProtection> protection);

// THashClass of the hash type H (H needs a constructor taking the
// protection), e.g. HashClassOf<THash_CRC32>.
template <class H>
std::unique_ptr<THash> MakeHash(std::shared_ptr<TProtection> protection) {
  return std::make_unique<H>(std::move(protection));
}
template <class H>
inline constexpr THashClass HashClassOf = &MakeHash<H>;

class THash : public TProtection {
 public:
  using TProtection::TProtection;

  virtual void Reset() = 0;
  virtual void Update(const void* data, size_t size) = 0;
  virtual void Finish() = 0;
  // After Finish, the digest; before it, the running state in digest form.
  // Points into the object.
  const uint8_t* Digest() const { return DigestBytes(); }
  virtual size_t DigestSize() const = 0;

  void BeginProcess(TPAction action) override;
  void EndProcess(TPAction action) override;
  void ProcessChunk(void* buffer, size_t size, TPAction action) override;

  // A new instance of `hash_class` (with `protection` chained): Reset,
  // Update, Finish, and the digest encoded with EncodeToFormat.
  static std::string DigestBuffer(THashClass hash_class, const void* data, size_t size,
                                  std::shared_ptr<TProtection> protection = nullptr,
                                  int format_id = fmtDefault);
  static std::string DigestText(THashClass hash_class, std::string_view text,
                                std::shared_ptr<TProtection> protection = nullptr,
                                int format_id = fmtDefault);

 protected:
  // The DigestSize() bytes of the digest (or running state), in the byte
  // order the digest is published in. Changing them changes the state.
  virtual const uint8_t* DigestBytes() const = 0;
  virtual uint8_t* DigestBytes() = 0;
};

}  // namespace vl
