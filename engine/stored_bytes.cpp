/*
 * Converts between strings and length-prefixed slots in a byte buffer.
 */
#include "engine/stored_bytes.h"

#include "platform/text.h"

namespace vl::stored {

std::optional<std::string> GetShortString(const uint8_t* bytes, size_t offset, size_t slot_size) {
  const size_t length = bytes[offset];
  if (slot_size == 0 || length > slot_size - 1) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes + offset + 1), length);
}

void PutShortString(uint8_t* bytes, size_t offset, size_t slot_size, std::string_view text) {
  // slot_size must be from 1 to 256: zero would wrap around, and a longer text would not fit the
  // length byte.
  const size_t length = Utf8PrefixLength(text, slot_size - 1);
  std::memset(bytes + offset, 0, slot_size);
  bytes[offset] = static_cast<uint8_t>(length);
  std::memcpy(bytes + offset + 1, text.data(), length);
}

}  // namespace vl::stored
