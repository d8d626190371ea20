/*
 * Copies a fixed-size value between the record and byte vectors; the string forms go through the
 * same two byte methods.
 */
#include "platform/bytes_field.h"

#include <algorithm>

namespace vl {

std::vector<uint8_t> TBytesField::AsBytes() const {
  std::vector<uint8_t> bytes(DataSize());
  // An empty vector tells "no data" from DataSize() zero bytes.
  if (!GetData(bytes.data())) bytes.clear();
  return bytes;
}

void TBytesField::SetAsBytes(const std::vector<uint8_t>& bytes) {
  // At size 4, {1, 2} is stored as 1, 2, 0, 0.
  std::vector<uint8_t> buffer(DataSize(), 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), buffer.size()), buffer.begin());
  SetData(buffer.data());
}

std::string TBytesField::GetAsString() const {
  const std::vector<uint8_t> bytes = AsBytes();
  return std::string(bytes.begin(), bytes.end());
}

void TBytesField::WriteAsString(std::string_view value) {
  SetAsBytes(std::vector<uint8_t>(value.begin(), value.end()));
}

}  // namespace vl
