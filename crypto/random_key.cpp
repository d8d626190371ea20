/*
 * Fetches key bytes from the kernel and, on top of that, builds seed texts by reducing one 32-bit
 * draw to each character.
 */
#include "crypto/random_key.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include <cstdint>
#include <vector>

#include "crypto/random.h"
#include "crypto/secure_wipe.h"

namespace vl {

void FillRandomKey(void* buffer, size_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // May deliver fewer bytes than asked, so the loop continues behind those received.
    const ssize_t got = getrandom(p, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ERandom(std::string("Random key bytes are not available: ") + strerror(errno));
    }
    p += got;
    count -= static_cast<size_t>(got);
  }
}

std::string RandomSeedString(size_t count) {
  std::vector<uint32_t> draws(count);
  FillRandomKey(draws.data(), draws.size() * sizeof(uint32_t));
  std::string out(count, '\0');
  for (size_t i = 0; i < count; ++i) {
    // A draw below 2^31 - 1, reduced to the codes 1..255.
    const uint32_t draw = (draws[i] & 0x7FFFFFFFu) % 0x7FFFFFFFu;
    // Adding 1 after the reduction excludes zero: a draw of 509 gives 254 + 1 = 255, and 510 gives
    // 0 + 1 = 1.
    out[i] = static_cast<char>(draw % 255 + 1);
  }
  SecureWipe(draws.data(), draws.size() * sizeof(uint32_t));
  return out;
}

}  // namespace vl
