#include "crypto/secure_wipe.h"

#include <string.h>

namespace vl {

void SecureWipe(void* data, size_t size) {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

void SecureWipe(std::string& text) {
  // Earlier, longer contents may linger past size() in the same buffer.
  text.resize(text.capacity());
  SecureWipe(text.data(), text.size());
  text.clear();
}

}  // namespace vl
