/*
 * Prepares record images for storage and checks them when they are read back. On the way out,
 * ChangeBufferEncryption has CountBufferCrc put the check text in the slot and then enciphers the
 * data part; on the way in it deciphers first and has CheckBufferCrc compare. Both directions work
 * in place, so the caller's buffer changes form. The cipher's chaining state is reset for every
 * buffer, which lets records be read in any order.
 */
#include "engine/record_cipher.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "crypto/crc32.h"
#include "platform/exception.h"

namespace vl {

namespace {
constexpr size_t kCrcSlot = TRecordLayout::kCrcSlotSize;
constexpr size_t kCrcChars = kCrcSlot - 1;
constexpr const char* kChange = "Error in TQuorDataManager.ChangeBufferEncryption - ";
}  // namespace

void CountBufferCrc(const uint8_t* buffer, size_t size, uint8_t* dest) {
  static_assert(kCrcTextLength <= kCrcChars);
  char text[kCrcTextLength];
  try {
    CrcTextChars(buffer, size, text);
  } catch (const std::exception&) {
    throw Exception("Error in TQuorDataManager.CountBufferCrc - crc calc error, encoding");
  }
  // The whole slot is cleared first, so bytes left from an earlier record do not reach the file.
  std::memset(dest, 0, kCrcSlot);
  dest[0] = static_cast<uint8_t>(kCrcTextLength);
  std::memcpy(dest + 1, text, kCrcTextLength);
}

bool CheckBufferCrc(const uint8_t* buffer, size_t size, const uint8_t* stored) {
  const size_t stored_length = stored[0];
  // A stored text longer than the computed one cannot match.
  if (stored_length == 0 || stored_length > kCrcTextLength) return false;
  char text[kCrcTextLength];
  CrcTextChars(buffer, size, text);
  return std::memcmp(stored + 1, text, stored_length) == 0;
}

TRecordCipher::TRecordCipher(std::string_view password) : cipher_(password) {}

void TRecordCipher::Encode(uint8_t* buffer, size_t size) {
  cipher_.ResetChain();
  cipher_.EncodeBuffer(buffer, buffer, size);
}

void TRecordCipher::Decode(uint8_t* buffer, size_t size) {
  cipher_.ResetChain();
  cipher_.DecodeBuffer(buffer, buffer, size);
}

void ChangeBufferEncryption(TRecordCipher* cipher, uint8_t* record, const TRecordLayout& layout,
                            bool encrypt) {
  if (record == nullptr) throw Exception(std::string(kChange) + "buffer 0 pointer.");
  const auto size = static_cast<size_t>(layout.DataSize());
  uint8_t* slot = record + layout.CrcOffset();
  if (encrypt) {
    // Must come before Encode: the text covers the plain bytes, and reading checks it after
    // deciphering. The slot lies beyond the data part, so enciphering leaves it readable.
    CountBufferCrc(record, size, slot);
    if (cipher == nullptr) return;
    try {
      cipher->Encode(record, size);
    } catch (const std::exception&) {
      throw Exception(std::string(kChange) + "encoding error.");
    }
    return;
  }
  if (cipher == nullptr) {
    // A plain record written before it carried its text.
    static constexpr uint8_t kEmpty[kCrcSlot] = {};
    if (std::memcmp(slot, kEmpty, kCrcSlot) == 0) return;
  } else {
    try {
      cipher->Decode(record, size);
    } catch (const std::exception&) {
      throw Exception(std::string(kChange) + "decoding error.");
    }
  }
  bool sound;
  try {
    sound = CheckBufferCrc(record, size, slot);
  } catch (const std::exception&) {
    throw Exception(std::string(kChange) + "crc calc error, decoding 2");
  }
  // The buffer is already deciphered here, so after this error it no longer holds the stored
  // bytes.
  if (!sound) throw Exception(std::string(kChange) + "crc error, decoding");
}

}  // namespace vl
