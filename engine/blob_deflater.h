// TBLOBDeflater: compression type 1 (one zlib stream at level 1) for many
// small values in a row. Its output is byte for byte that of
// tvCompressBuffer with type 1; the stream state (some 256 KiB) is set up
// once per table and reset between values instead of being built and freed
// for each one. A large input (the BLOB directory's image) can be fed in
// pieces, so that it is never held whole.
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

  // The same stream fed piece by piece, for input too large to hold twice:
  // Start replaces out with `head` bytes left for the caller, each Add
  // deflates more input, Finish ends the stream. The bytes are those of
  // Compress over all the pieces at once (deflate's choices do not depend
  // on how its input arrives). False on any zlib failure (out empty); out
  // must outlive the calls up to Finish.
  bool Start(std::vector<uint8_t>& out, size_t head);
  bool Add(const uint8_t* in, size_t size);
  bool Finish();

 private:
  bool Deflate(int flush);

  z_stream stream_{};
  bool ready_ = false;
  std::vector<uint8_t>* out_ = nullptr;  // the output of the stream being fed
};

}  // namespace vl
