// Decompresses arbitrary bytes as stored BLOB data of every compression
// type, and as a single block of the block coder. The first input byte picks
// the expected plain size (a few sizes, small and large); the rest is the
// stored data. Decoding must fail or produce exactly the expected size, and
// never read or write out of bounds.
//
// The same bytes then go through the block coder as plain data, at an order
// the first byte picks: any byte sequence must code and decode back to
// itself (a decoder fed damaged data drives its model with such sequences).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/compression.h"
#include "base/ppmd_codec.h"
#include "platform/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr int64_t kExpected[] = {1, 3, 100, 4096, 65536, 1 << 20, 819200, 819201};
  const int64_t expected = kExpected[data[0] % 8];
  const uint8_t* in = data + 1;
  const size_t in_size = size - 1;
  try {
    for (uint8_t type = 0; type <= 4; ++type) {
      std::vector<uint8_t> out;
      const bool ok = in_size != 0 && vl::tvDecompressBuffer(in, in_size, out, expected, type);
      if (ok && out.size() != static_cast<size_t>(expected)) std::abort();
      if (!ok && !out.empty()) std::abort();
    }
    std::vector<uint8_t> room(4096);
    if (vl::PPMDecodeBlock(in, in_size, room.data(), room.size()) > room.size()) std::abort();

    if (in_size != 0) {
      const int order = 2 + data[0] % 15;
      std::vector<uint8_t> block(in_size * 2 + 64);
      block.resize(vl::PPMEncodeBlock(in, in_size, block.data(), block.size(), order, 1));
      if (block.empty()) std::abort();
      std::vector<uint8_t> back(in_size);
      if (vl::PPMDecodeBlock(block.data(), block.size(), back.data(), back.size()) != in_size ||
          !std::equal(back.begin(), back.end(), in)) {
        std::abort();
      }
    }
  } catch (const vl::Exception&) {
    // The engine's own errors are an answer, not a failure.
  }
  return 0;
}
