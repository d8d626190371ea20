// TBLOBDeflater: compression type 1 (one zlib stream at level 1) for many
// small values in a row. Its output is byte for byte that of
// tvCompressBuffer with type 1; the stream state (some 256 KiB) is set up
// once per table and reset between values instead of being built and freed
// for each one.
//
// Ownership: owns the stream; the destructor frees it.
// Thread use: one thread at a time (under the data manager's lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

namespace vl {

class TBLOBDeflater {
 public:
  TBLOBDeflater();
  ~TBLOBDeflater();
  TBLOBDeflater(const TBLOBDeflater&) = delete;
  TBLOBDeflater& operator=(const TBLOBDeflater&) = delete;

  // Replaces out with head bytes left for the caller followed by the
  // compressed bytes; false on any zlib failure (out empty).
  bool Compress(const uint8_t* in, size_t size, std::vector<uint8_t>& out, size_t head = 0);

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace vl
