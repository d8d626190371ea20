/*
 * Lets a hash take part in a protection chain and offers one-call digests. BeginProcess puts the
 * state at its start, ProcessChunk carries it from chunk to chunk, and EndProcess either finishes
 * or clears it. Each of these calls the base first to reach the chained object, except that
 * decoding calls it last.
 */
#include "crypto/hash.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "crypto/secure_wipe.h"

namespace vl {

void THash::BeginProcess(TPAction action) {
  TProtection::BeginProcess(action);
  if (!Performs(action)) return;
  Reset();
  // This must follow Reset, which would otherwise overwrite the noise.
  if (action == paScramble) ScrambleBuffer(ClockSeed(), DigestBytes(), DigestSize());
}

void THash::EndProcess(TPAction action) {
  TProtection::EndProcess(action);
  if (!Performs(action)) return;
  if (action == paCalc) {
    // After a calculation the digest stays readable until the next Reset.
    Finish();
  } else {
    Reset();
  }
}

void THash::ProcessChunk(void* buffer, size_t size, TPAction action) {
  if (action != paDecode) TProtection::ProcessChunk(buffer, size, action);
  if (Performs(action)) {
    auto* p = static_cast<uint8_t*>(buffer);
    const size_t step = DigestSize();
    switch (action) {
      case paCalc:
        Update(p, size);
        break;
      case paEncode:
      case paScramble:
        // With a 4-byte digest, 10 bytes are taken as 4, 4 and 2. A digest size of 0 would never
        // advance.
        for (size_t done = 0; done < size; done += step) {
          const size_t n = std::min(step, size - done);
          // The chunk has to be hashed before the copy below overwrites it.
          Update(p + done, n);
          std::copy_n(DigestBytes(), n, p + done);
        }
        break;
      case paDecode: {
        // Update may change the state while reading, so it reads a copy.
        std::vector<uint8_t> previous(step);
        for (size_t done = 0; done < size; done += step) {
          const size_t n = std::min(step, size - done);
          std::copy_n(DigestBytes(), step, previous.begin());
          Update(previous.data(), step);
          XorBlocks(p + done, DigestBytes(), n, p + done);
        }
        SecureWipe(previous.data(), previous.size());
        break;
      }
      default:
        break;
    }
  }
  if (action == paDecode) TProtection::ProcessChunk(buffer, size, action);
}

std::string THash::DigestBuffer(THashClass hash_class, const void* data, size_t size,
                                std::shared_ptr<TProtection> protection, int format_id) {
  std::unique_ptr<THash> hash = hash_class(std::move(protection));
  // A constructor need not set the starting state: THash_MD4 leaves its digest words zero until a
  // descendant's Reset sets them.
  hash->Reset();
  hash->Update(data, size);
  hash->Finish();
  // Digest() points into the hash object, so the text is made while that object is still alive.
  return EncodeToFormat(hash->Digest(), static_cast<ptrdiff_t>(hash->DigestSize()), format_id);
}

std::string THash::DigestText(THashClass hash_class, std::string_view text,
                              std::shared_ptr<TProtection> protection, int format_id) {
  return DigestBuffer(hash_class, text.data(), text.size(), std::move(protection), format_id);
}

}  // namespace vl
