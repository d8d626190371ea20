// TBLOBInflater: decompression of type 1 (a zlib stream) for many small
// values in a row, the BLOB values a scan reads one after another. Its
// result is that of tvDecompressBuffer with type 1 and the value's plain
// size (the same bytes, the same refusals); the stream state is set up once
// and reset between values instead of being built and freed for each.
//
// Ownership: owns the stream; the destructor frees it.
// Thread use: one thread at a time (under the data manager's lock).
#pragma once

#include <cstddef>
#include <cstdint>

#include <zlib.h>

namespace vl {

class TBLOBInflater {
 public:
  TBLOBInflater() = default;
  ~TBLOBInflater();
  TBLOBInflater(const TBLOBInflater&) = delete;
  TBLOBInflater& operator=(const TBLOBInflater&) = delete;

  // Inflates the stream in [in, in + in_size) into out, which has room for
  // expected + 1 bytes (the byte beyond shows a stream that would pass the
  // size). True when the stream ends having produced exactly expected
  // bytes; false for an empty input or size out of range, a damaged or
  // truncated stream, or any other size.
  bool Inflate(const uint8_t* in, size_t in_size, uint8_t* out, size_t expected);
  // Whether in_size bytes of a zlib stream can give expected bytes at all
  // (deflate packs at most 1032 to 1): checked before room for expected
  // bytes is made, so that a damaged size asks for no more memory than
  // its stream could fill.
  static bool CanHold(size_t in_size, size_t expected);

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace vl
