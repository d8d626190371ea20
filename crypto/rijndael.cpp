/*
 * Connects the TCipher base to the Rijndael key expansion and block routines. SetKey expands the
 * key into schedule_ and lets the base finish the setup; the block methods then hand that schedule
 * to the kernel chosen at construction. The multi-block methods also pass the base's chain value,
 * while the single-block ones work without it.
 */
#include "crypto/rijndael.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "crypto/secure_wipe.h"

namespace vl {

static_assert(sizeof(RijndaelSchedule::enc) + sizeof(RijndaelSchedule::dec) ==
              TCipher_Rijndael::kScheduleSize);

TCipher_Rijndael::TCipher_Rijndael(std::string_view key_string,
                                   std::shared_ptr<TProtection> protection)
    : TCipher(kBlockSize, kMaxKeySize, std::move(protection)),
      kernel_(SelectedRijndaelKernel()),
      schedule_{} {
  if (!key_string.empty()) SetKeyString(key_string);
}

TCipher_Rijndael::~TCipher_Rijndael() { SecureWipe(&schedule_, sizeof schedule_); }

void TCipher_Rijndael::Wipe() {
  SecureWipe(&schedule_, sizeof schedule_);
  TCipher::Wipe();
}

void TCipher_Rijndael::SetKey(const void* key, int size, const void* iv) {
  size = std::clamp(size, 0, kMaxKeySize);
  if (key == nullptr && size > 0) throw EInternalError("cipher key is null");
  // Comes after the null check, so a refused call leaves the previous key in place. A size above
  // 32 has been cut to 32 by now, and a negative one raised to 0.
  Wipe();
  ExpandRijndaelKey(key, size, schedule_);
  FinishKeySetup(iv);
}

void TCipher_Rijndael::EncipherBlock(void* block) {
  CheckInitialized();
  if (block == nullptr) throw EInternalError("cipher block is null");
  kernel_.encipher_block(schedule_, static_cast<uint8_t*>(block));
}

void TCipher_Rijndael::DecipherBlock(void* block) {
  CheckInitialized();
  if (block == nullptr) throw EInternalError("cipher block is null");
  kernel_.decipher_block(schedule_, static_cast<uint8_t*>(block));
}

void TCipher_Rijndael::EncodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks) {
  kernel_.encode_blocks(schedule_, ChainValue(), source, dest, blocks);
}

void TCipher_Rijndael::DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks) {
  kernel_.decode_blocks(schedule_, ChainValue(), source, dest, blocks);
}

void TCipher_Rijndael::CopyKeyFrom(const TCipher_Rijndael& source) {
  // Copying onto itself would give memcpy overlapping ranges; only the chain reset remains to be
  // done.
  if (&source == this) {
    ResetChain();
    return;
  }
  std::memcpy(&schedule_, &source.schedule_, sizeof schedule_);
  CopyBaseKeyFrom(source);
}

}  // namespace vl
