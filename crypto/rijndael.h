// TCipher_Rijndael: the system's one cipher. Rijndael with 16-byte blocks;
// a key string gives a 32-byte key, 14 rounds and this cipher's own 32-byte
// key expansion (see crypto/rijndael_core.h), chained in mode 0 from the
// key-dependent initial vector (see crypto/cipher.h). Store pages, the
// password record, records and BLOB values are all coded this way, so the
// output must never change.
//
// Cost: keying costs a RIPEMD-256 digest, a key expansion and one block;
// coding runs on the processor's AES instructions where it has them.
// Whoever codes many buffers under one key should key one object and reuse
// it rather than create one per buffer:
//
//   TCipher_Rijndael page_cipher(master_key);   // keyed once
//   ...
//   page_cipher.ResetChain();                   // each page starts afresh
//   page_cipher.EncodeBuffer(page, page, page_size);
//
// ResetChain followed by a coding call gives exactly what a freshly created
// cipher of the same key string gives. For a second working object with the
// same key (another page buffer in flight, another thread), CopyKeyFrom
// copies the expanded key in a few hundred bytes, without hashing or
// expanding again.
//
// Ownership: the schedule lives inside the object (no heap); the destructor
// wipes it together with the initial vector and the chain.
//
// Thread use: one thread at a time per object; CopyKeyFrom reads the source
// without changing it, so several threads may each copy from one shared,
// no longer changing, keyed object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "crypto/cipher.h"
#include "crypto/rijndael_core.h"

namespace vl {

class TCipher_Rijndael : public TCipher {
 public:
  static constexpr int kBlockSize = kRijndaelBlockSize;   // 16
  static constexpr int kMaxKeySize = kRijndaelMaxKeySize;  // 32
  static constexpr int kScheduleSize = 480;                // bytes of round keys

  // An empty key string leaves the cipher unkeyed (coding raises
  // ECipherException code 3 until SetKeyString or SetKey); any other,
  // zero bytes included, keys it with SetKeyString.
  explicit TCipher_Rijndael(std::string_view key_string = {},
                            std::shared_ptr<TProtection> protection = nullptr);
  ~TCipher_Rijndael() override;

  const char* ClassName() const override { return "TCipher_Rijndael"; }

  // 10 rounds for keys of up to 16 bytes, 12 up to 24, else 14 (0 unkeyed).
  int Rounds() const { return schedule_.rounds; }

  void SetKey(const void* key, int size, const void* iv) override;
  void EncipherBlock(void* block) override;
  void DecipherBlock(void* block) override;
  void Wipe() override;

  // Makes this object code exactly like `source` after its last keying:
  // same round keys and initial vector, chain reset to the initial vector.
  // An unkeyed source makes this object unkeyed. The chained protection and
  // Actions() of this object stay its own.
  void CopyKeyFrom(const TCipher_Rijndael& source);

 protected:
  void EncodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks) override;
  void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks) override;

 private:
  const RijndaelKernel& kernel_;
  RijndaelSchedule schedule_;
};

}  // namespace vl
