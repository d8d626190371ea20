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
  std::string text;
  try {
    text = CrcText(buffer, size);
  } catch (const std::exception&) {
    throw Exception("Error in TQuorDataManager.CountBufferCrc - crc calc error, encoding");
  }
  const size_t n = std::min(text.size(), kCrcChars);
  std::memset(dest, 0, kCrcSlot);
  dest[0] = static_cast<uint8_t>(n);
  std::memcpy(dest + 1, text.data(), n);
}

bool CheckBufferCrc(const uint8_t* buffer, size_t size, const uint8_t* stored) {
  const size_t stored_length = stored[0];
  if (stored_length == 0) return false;
  const std::string text = CrcText(buffer, size);
  // A stored text longer than the computed one cannot match.
  if (stored_length > std::min(text.size(), kCrcChars)) return false;
  return std::memcmp(stored + 1, text.data(), stored_length) == 0;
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

void TRecordCipher::ChangeBufferEncryption(uint8_t* record, int32_t data_size,
                                           int32_t crc_offset, bool encrypt) {
  if (record == nullptr) throw Exception(std::string(kChange) + "buffer 0 pointer.");
  const auto size = static_cast<size_t>(data_size);
  if (encrypt) {
    CountBufferCrc(record, size, record + crc_offset);
    try {
      Encode(record, size);
    } catch (const std::exception&) {
      throw Exception(std::string(kChange) + "encoding error.");
    }
    return;
  }
  try {
    Decode(record, size);
  } catch (const std::exception&) {
    throw Exception(std::string(kChange) + "decoding error.");
  }
  bool sound;
  try {
    sound = CheckBufferCrc(record, size, record + crc_offset);
  } catch (const std::exception&) {
    throw Exception(std::string(kChange) + "crc calc error, decoding 2");
  }
  if (!sound) throw Exception(std::string(kChange) + "crc error, decoding");
}

}  // namespace vl
