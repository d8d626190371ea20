// TCipher: the base of the block ciphers. It holds what every block cipher
// shares (the initial vector, the chaining value, the keyed state flags) and
// the chaining mode; a descendant supplies the key schedule and the block
// functions.
//
// Chaining mode 0, the only mode (F is the chaining value, E and D the block
// functions, n the block size):
//   encode a full block P:  C := E(P xor F); F := C xor F
//   decode a full block C:  P := D(C) xor F; F := C xor F
//   a final part of m < n bytes, either way: K := E(F); out := in xor the
//   first m bytes of K; F := F xor K
// The output has exactly the length of the input, and the chaining value
// carries over from one EncodeBuffer/DecodeBuffer call to the next until
// ResetChain puts it back to the initial vector. Stored data depends on
// every step of this.
//
// Keying: SetKeyString hashes the key string with RIPEMD-256 and keys the
// cipher with the digest; the descendant's SetKey expands the key and calls
// FinishKeySetup, which without an explicit initial vector takes the block
// of bytes 0xFF enciphered under the new key.
//
// As a protection object: BeginProcess and EndProcess reset the chain
// (action 3 leaves it, action 4 mixes clock-seeded noise into it instead);
// ProcessChunk deciphers for action 1 and enciphers for the others. The
// chained protection runs before the cipher's own step, and after it for
// action 1, so that decoding undoes encoding in reverse order. Action 3
// ("calculate") advances the chain over the data but leaves the data as it
// was.
//
// Ownership: the object owns its buffers; the destructor wipes them.
//
// Thread use: an object carries its chaining state and belongs to one thread
// at a time.
//
// Invariants:
//   1. Initialized() implies the key schedule, InitVector and ChainValue are
//      set; every coding call raises ECipherException code 3 otherwise.
//   2. BlockSize() is between 1 and kMaxBlockSize and fixed at construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "crypto/protection.h"

namespace vl {

// A failure of a cipher, with an integer code.
class ECipherException : public EProtection {
 public:
  // Coding with a cipher that has no key yet.
  static constexpr int kNotInitialized = 3;

  ECipherException(int code, std::string message)
      : EProtection(std::move(message)), code_(code) {}

  int ErrorCode() const noexcept { return code_; }

 private:
  int code_;
};

class TCipher : public TProtection {
 public:
  static constexpr int kMaxBlockSize = 16;

  ~TCipher() override;

  // The class name used in messages, e.g. "TCipher_Rijndael".
  virtual const char* ClassName() const = 0;

  int BlockSize() const { return block_size_; }
  int MaxKeySize() const { return max_key_size_; }
  // True once a key and an initial vector are set (flag bit 1).
  bool Initialized() const { return (flags_ & kFlagReady) != 0; }

  // Keys the cipher with the RIPEMD-256 digest of the key string's bytes
  // (zero bytes included; an empty string is hashed like any other) and no
  // initial vector.
  void SetKeyString(std::string_view key_string);

  // Keys the cipher with `size` bytes of `key` (below 0 counts as 0, above
  // MaxKeySize() is cut) and the initial vector `iv` (BlockSize() bytes) or,
  // with null, the key-dependent one. The previous key and chain are wiped
  // first.
  virtual void SetKey(const void* key, int size, const void* iv) = 0;

  // The block functions on BlockSize() bytes in place, without chaining.
  // REQUIRES: Initialized(), else ECipherException code 3.
  virtual void EncipherBlock(void* block) = 0;
  virtual void DecipherBlock(void* block) = 0;

  // Mode 0 over `size` bytes from `source` to `dest`, which are the same
  // buffer or do not overlap at all (EInternalError otherwise, or for a null
  // pointer with a non-zero size). Raises ECipherException code 3 when not
  // Initialized().
  void EncodeBuffer(const void* source, void* dest, size_t size);
  void DecodeBuffer(const void* source, void* dest, size_t size);

  // Deciphers only blocks [first, first + count) of a buffer of whole
  // blocks that was coded in one chain from the initial vector, into dest:
  // the same bytes as those blocks of DecodeBuffer over the whole buffer
  // after ResetChain. The chain value before block k is the initial vector
  // xor every ciphertext block before k, so nothing before `first` is
  // deciphered. Leaves the chain where it ends; the same buffer rules and
  // raises as DecodeBuffer.
  void DecodeBlockRange(const uint8_t* coded, size_t first, size_t count, uint8_t* dest);

  // ChainValue := InitVector, so that the next buffer is coded as by a
  // freshly keyed cipher.
  void ResetChain();

  // Clears the key state: InitVector and ChainValue become bytes 0xFF, the
  // flags are cleared; a descendant also zeroes its key schedule.
  virtual void Wipe();

  void BeginProcess(TPAction action) override;
  void EndProcess(TPAction action) override;
  void ProcessChunk(void* buffer, size_t size, TPAction action) override;

 protected:
  TCipher(int block_size, int max_key_size, std::shared_ptr<TProtection> protection);

  // Sets the initial vector (from `iv`, or by enciphering the current
  // InitVector when null), starts the chain there and marks the cipher
  // ready. Descendants call it at the end of SetKey.
  void FinishKeySetup(const void* iv);

  // Mode 0 over `blocks` whole blocks, updating ChainValue(). Source and
  // dest are the same buffer or disjoint. Called only when Initialized().
  virtual void EncodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks) = 0;
  virtual void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks) = 0;

  uint8_t* InitVector() { return init_vector_; }
  const uint8_t* InitVector() const { return init_vector_; }
  uint8_t* ChainValue() { return chain_value_; }

  // Copies the keyed state this base holds (flags and initial vector) from
  // `source` and resets the chain. For descendants' key copies.
  void CopyBaseKeyFrom(const TCipher& source);

  // Raises ECipherException code 3 with the class name unless Initialized().
  void CheckInitialized() const;

 private:
  static constexpr uint32_t kFlagKeyString = 1u << 0;
  static constexpr uint32_t kFlagReady = 1u << 1;

  void CheckBuffers(const void* source, const void* dest, size_t size) const;
  void CodeFinalPart(const uint8_t* source, uint8_t* dest, size_t size);
  // Action 3: runs the chain over the data through a scratch block, leaving
  // the data unchanged.
  void CalculateOver(const uint8_t* data, size_t size);

  // Constant after construction.
  const int block_size_;
  const int max_key_size_;

  uint32_t flags_ = 0;
  uint8_t init_vector_[kMaxBlockSize];
  uint8_t chain_value_[kMaxBlockSize];
};

}  // namespace vl
