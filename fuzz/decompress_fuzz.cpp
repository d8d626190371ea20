// Decompression of stored BLOB data, which comes from a table file and is
// untrusted. Input: byte 0 the compression type, bytes 1-3 the expected plain
// size (24-bit little-endian, so the fuzzer cannot ask for huge buffers),
// the rest the stored data. The decompressor must refuse or succeed with
// exactly the expected size; when it succeeds, compressing the result again
// must round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/compression.h"
#include "platform/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t type = data[0];
  const int64_t expected = int64_t{data[1]} | int64_t{data[2]} << 8 | int64_t{data[3]} << 16;
  std::vector<uint8_t> plain;
  try {
    if (!vl::tvDecompressBuffer(data + 4, size - 4, plain, expected, type)) {
      if (!plain.empty()) std::abort();  // a failure leaves no output
      return 0;
    }
    if (static_cast<int64_t>(plain.size()) != expected) std::abort();
    std::vector<uint8_t> packed;
    std::vector<uint8_t> again;
    if (vl::tvCompressBuffer(plain.data(), plain.size(), packed, type) &&
        (!vl::tvDecompressBuffer(packed.data(), packed.size(), again, expected, type) ||
         again != plain)) {
      std::abort();
    }
  } catch (const vl::Exception&) {
  }
  return 0;
}
