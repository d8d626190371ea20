// Little-endian reads and writes of stored fields at fixed offsets, and the
// length-prefixed strings of the table files (a length byte followed by the
// characters, the rest of the slot zero).
//
// The callers check that offset + width lies inside their buffer before they
// call; these helpers only move bytes.
//
// Thread use: pure functions.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vl::stored {

static_assert(std::endian::native == std::endian::little,
              "stored numbers are little-endian and copied as they stand");

template <class T>
T Get(const uint8_t* bytes, size_t offset) {
  T value{};
  std::memcpy(&value, bytes + offset, sizeof(T));
  return value;
}

template <class T>
void Put(uint8_t* bytes, size_t offset, T value) {
  std::memcpy(bytes + offset, &value, sizeof(T));
}

// The string of a slot of slot_size bytes; nothing when the length byte says
// more than slot_size - 1 characters.
std::optional<std::string> GetShortString(const uint8_t* bytes, size_t offset, size_t slot_size);

// Writes text into a slot of slot_size bytes: length byte, characters, zeros.
// Text longer than slot_size - 1 bytes is cut at a UTF-8 character boundary.
void PutShortString(uint8_t* bytes, size_t offset, size_t slot_size, std::string_view text);

// The text of a zero-terminated string slot of width bytes: its bytes up to
// the first zero, all of them when a damaged slot has none. Inline: index
// compares and sorts call it for every key.
inline std::string_view ZeroTerminated(const uint8_t* bytes, size_t width) {
  const void* zero = std::memchr(bytes, 0, width);
  return {reinterpret_cast<const char*>(bytes),
          zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : width};
}

// The UTF-16 text of a slot of width bytes up to its terminator, copied into
// scratch (a record's bytes need not be aligned for char16_t).
inline std::u16string_view ZeroTerminatedWide(const uint8_t* bytes, size_t width,
                                              std::u16string& scratch) {
  const size_t units = width / 2;
  scratch.resize(units);
  std::memcpy(scratch.data(), bytes, units * 2);
  const size_t end = scratch.find(u'\0');
  return std::u16string_view(scratch).substr(0, end == std::u16string::npos ? units : end);
}

}  // namespace vl::stored
