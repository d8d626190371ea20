/*
 * Base of the block ciphers: it keeps the initial vector, the running chain value and the ready
 * flags, while the key schedule and block functions come from the derived class. Key setup ends in
 * FinishKeySetup, which fixes the vector; coding then starts from the chain, whole blocks going to
 * EncodeBlocks or DecodeBlocks and a short tail to CodeFinalPart. The chain carries over from call
 * to call until ResetChain puts the vector back. BeginProcess, ProcessChunk and EndProcess fit the
 * same coding into the TProtection sequence.
 */
#include "crypto/cipher.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "crypto/ripemd256.h"
#include "crypto/secure_wipe.h"
#include "platform/exception.h"

namespace vl {

TCipher::TCipher(int block_size, int max_key_size, std::shared_ptr<TProtection> protection)
    : TProtection(std::move(protection)), block_size_(block_size), max_key_size_(max_key_size) {
  // Block-size copies go into fixed arrays such as the one in CodeFinalPart, so a larger size
  // would overrun them, and zero would divide by zero in EncodeBuffer.
  if (block_size < 1 || block_size > kMaxBlockSize || max_key_size < 0)
    throw EInternalError("cipher block size " + std::to_string(block_size) + " or key size " +
                         std::to_string(max_key_size) + " out of range");
  TCipher::Wipe();
}

TCipher::~TCipher() {
  SecureWipe(init_vector_, sizeof init_vector_);
  SecureWipe(chain_value_, sizeof chain_value_);
}

void TCipher::Wipe() {
  flags_ = 0;
  std::memset(init_vector_, 0xFF, sizeof init_vector_);
  std::memset(chain_value_, 0xFF, sizeof chain_value_);
}

// The key is the RipeMD256 digest of the string, cut to the cipher's largest key: with a maximum
// of 16 bytes only the first 16 digest bytes count. The digest is key material, so it is wiped on
// both the normal and the throwing path.
void TCipher::SetKeyString(std::string_view key_string) {
  uint8_t digest[THash_RipeMD256::kDigestSize];
  RipeMD256Digest(key_string.data(), key_string.size(), digest);
  try {
    SetKey(digest, std::min(static_cast<int>(THash_RipeMD256::kDigestSize), max_key_size_), nullptr);
  } catch (...) {
    SecureWipe(digest, sizeof digest);
    throw;
  }
  SecureWipe(digest, sizeof digest);
  ResetChain();
  flags_ |= kFlagKeyString;
}

// Call once the key schedule is in place, since a null iv makes this encipher a block. The vector
// is then the old init_vector_ enciphered in place, which depends on the key alone only if Wipe
// has restored the 0xFF bytes first. A given iv must hold block_size_ bytes.
void TCipher::FinishKeySetup(const void* iv) {
  if (iv != nullptr) {
    std::memcpy(init_vector_, iv, static_cast<size_t>(block_size_));
  } else {
    // The block function refuses to run unless the cipher is ready; it is,
    // as far as the key goes, and the vector is what is being set.
    flags_ |= kFlagReady;
    EncipherBlock(init_vector_);
  }
  std::memcpy(chain_value_, init_vector_, static_cast<size_t>(block_size_));
  flags_ |= kFlagReady;
}

// Copies the ready flag but no key schedule, so the derived class has to copy its own. The chain
// starts at the vector, not at the source's current position.
void TCipher::CopyBaseKeyFrom(const TCipher& source) {
  if (source.block_size_ != block_size_)
    throw EInternalError("copying the key of a cipher with another block size");
  flags_ = source.flags_;
  std::memcpy(init_vector_, source.init_vector_, sizeof init_vector_);
  std::memcpy(chain_value_, init_vector_, sizeof chain_value_);
}

void TCipher::ResetChain() {
  std::memcpy(chain_value_, init_vector_, static_cast<size_t>(block_size_));
}

void TCipher::CheckInitialized() const {
  if (!Initialized())
    throw ECipherException(ECipherException::kNotInitialized,
                           std::string(ClassName()) +
                               " is not initialized call Init() or InitKey() before.");
}

void TCipher::CheckBuffers(const void* source, const void* dest, size_t size) const {
  if (size == 0) return;
  if (source == nullptr || dest == nullptr)
    throw EInternalError("cipher buffer is null");
  if (source == dest) return;
  // std::less orders pointers into unrelated arrays, which the plain operator does not guarantee.
  // Coding exactly in place was accepted above; with 16 bytes, a destination 8 bytes after the
  // source is refused and one 16 bytes after it passes.
  const std::less<const void*> before;
  const auto* s = static_cast<const uint8_t*>(source);
  const auto* d = static_cast<const uint8_t*>(dest);
  const bool disjoint = !before(s, d + size) || !before(d, s + size);
  if (!disjoint) throw EInternalError("cipher source and destination overlap");
}

// Enciphers the chain into a key stream and XORs it over the tail, so the same code serves both
// directions. The chain takes in the key stream rather than the data, leaving it equal after
// encoding and decoding.
void TCipher::CodeFinalPart(const uint8_t* source, uint8_t* dest, size_t size) {
  uint8_t key[kMaxBlockSize];
  std::memcpy(key, chain_value_, static_cast<size_t>(block_size_));
  EncipherBlock(key);
  for (size_t i = 0; i < size; ++i) dest[i] = static_cast<uint8_t>(source[i] ^ key[i]);
  XorBlocks(chain_value_, key, static_cast<size_t>(block_size_), chain_value_);
  SecureWipe(key, sizeof key);
}

// Decodes count blocks from the middle of a chained run without decoding those before. The chain
// ahead of block first is the vector XORed with all earlier coded blocks, so coded must point at
// block 0 of the run; dest receives only the range.
void TCipher::DecodeBlockRange(const uint8_t* coded, size_t first, size_t count,
                               uint8_t* dest) {
  CheckInitialized();
  const size_t bs = static_cast<size_t>(block_size_);
  CheckBuffers(coded + first * bs, dest, count * bs);
  if (count == 0) return;
  ResetChain();
  if (bs % 8 == 0 && 64 % bs == 0) {
    // This runs over up to a page for every few blocks read: the blocks
    // before the range are folded 64 bytes at a time, in the order they lie
    // (which the compiler turns into vector XORs), and the eight words then
    // into the block's own.
    const size_t bytes = first * bs;
    const size_t whole = bytes / 64 * 64;
    uint64_t acc[8] = {};
    for (size_t at = 0; at < whole; at += 64) {
      uint64_t words[8];
      std::memcpy(words, coded + at, 64);
      for (size_t w = 0; w < 8; ++w) acc[w] ^= words[w];
    }
    for (size_t at = whole; at < bytes; at += 8) {
      uint64_t word;
      std::memcpy(&word, coded + at, 8);
      acc[(at - whole) / 8] ^= word;
    }
    // Since 64 is a multiple of the block size, word w of each group belongs at offset w * 8 % bs.
    // With 16-byte blocks and first = 5, 64 bytes are folded whole, the last 16 go into words 0
    // and 1, and even words then land at offset 0, odd ones at 8.
    for (size_t w = 0; w < 8; ++w) {
      const size_t offset = w * 8 % bs;
      uint64_t chain;
      std::memcpy(&chain, chain_value_ + offset, 8);
      chain ^= acc[w];
      std::memcpy(chain_value_ + offset, &chain, 8);
    }
  } else if (bs % 8 == 0) {
    for (size_t w = 0; w < bs; w += 8) {
      uint64_t acc;
      std::memcpy(&acc, chain_value_ + w, 8);
      for (size_t k = 0; k < first; ++k) {
        uint64_t c;
        std::memcpy(&c, coded + k * bs + w, 8);
        acc ^= c;
      }
      std::memcpy(chain_value_ + w, &acc, 8);
    }
  } else {
    for (size_t k = 0; k < first; ++k) XorBlocks(chain_value_, coded + k * bs, bs, chain_value_);
  }
  DecodeBlocks(coded + first * bs, dest, count);
}

void TCipher::EncodeBuffer(const void* source, void* dest, size_t size) {
  CheckInitialized();
  CheckBuffers(source, dest, size);
  if (size == 0) return;
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(dest);
  const size_t bs = static_cast<size_t>(block_size_);
  const size_t blocks = size / bs;
  if (blocks > 0) EncodeBlocks(s, d, blocks);
  if (size % bs != 0) CodeFinalPart(s + blocks * bs, d + blocks * bs, size % bs);
}

void TCipher::DecodeBuffer(const void* source, void* dest, size_t size) {
  CheckInitialized();
  CheckBuffers(source, dest, size);
  if (size == 0) return;
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(dest);
  const size_t bs = static_cast<size_t>(block_size_);
  const size_t blocks = size / bs;
  if (blocks > 0) DecodeBlocks(s, d, blocks);
  if (size % bs != 0) CodeFinalPart(s + blocks * bs, d + blocks * bs, size % bs);
}

// Encodes only to advance the chain, which is the result; the data stays unchanged and the coded
// output is discarded.
void TCipher::CalculateOver(const uint8_t* data, size_t size) {
  // Whole blocks keep the chain continuous across the pieces; only the last
  // piece may end in a final part.
  constexpr size_t kPiece = 16 * kMaxBlockSize;
  uint8_t scratch[kPiece];
  const size_t step = kPiece - kPiece % static_cast<size_t>(block_size_);
  for (size_t done = 0; done < size;) {
    const size_t n = std::min(step, size - done);
    EncodeBuffer(data + done, scratch, n);
    done += n;
  }
  SecureWipe(scratch, sizeof scratch);
}

void TCipher::BeginProcess(TPAction action) {
  CheckInitialized();
  TProtection::BeginProcess(action);
  if (!Performs(action)) return;
  if (action == paScramble) {
    // A clock-seeded chain makes scrambled output differ from run to run. For paCalc the chain is
    // left alone here and in EndProcess, so the value accumulates and can still be read
    // afterwards.
    ScrambleBuffer(ClockSeed(), chain_value_, static_cast<size_t>(block_size_));
  } else if (action != paCalc) {
    ResetChain();
  }
}

void TCipher::EndProcess(TPAction action) {
  TProtection::EndProcess(action);
  if (!Performs(action)) return;
  if (action == paScramble) {
    ScrambleBuffer(ClockSeed(), chain_value_, static_cast<size_t>(block_size_));
  } else if (action != paCalc) {
    ResetChain();
  }
}

void TCipher::ProcessChunk(void* buffer, size_t size, TPAction action) {
  auto* p = static_cast<uint8_t*>(buffer);
  // Decoding undoes the steps in reverse: the cipher runs before the base class step here, after
  // it for the other actions.
  if (action == paDecode) {
    if (Performs(action)) DecodeBuffer(p, p, size);
    TProtection::ProcessChunk(buffer, size, action);
    return;
  }
  TProtection::ProcessChunk(buffer, size, action);
  if (!Performs(action)) return;
  if (action == paCalc) {
    CalculateOver(p, size);
  } else {
    EncodeBuffer(p, p, size);
  }
}

}  // namespace vl
