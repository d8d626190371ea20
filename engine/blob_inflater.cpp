#include "engine/blob_inflater.h"

#include <limits>

namespace vl {

namespace {

// The largest buffer the compression routines take (base/compression.cpp).
constexpr size_t kMaxBufferSize = static_cast<size_t>(std::numeric_limits<int32_t>::max());
constexpr size_t kMaxInflateRatio = 1032;

}  // namespace

TBLOBInflater::~TBLOBInflater() {
  if (ready_) inflateEnd(&stream_);
}

bool TBLOBInflater::CanHold(size_t in_size, size_t expected) {
  return in_size > 0 && in_size <= kMaxBufferSize && expected > 0 && expected <= kMaxBufferSize &&
         expected <= in_size * kMaxInflateRatio + 256;
}

bool TBLOBInflater::Inflate(const uint8_t* in, size_t in_size, uint8_t* out, size_t expected) {
  if (in == nullptr || out == nullptr || !CanHold(in_size, expected)) return false;
  if (!ready_) {
    stream_ = z_stream{};
    if (inflateInit(&stream_) != Z_OK) return false;
    ready_ = true;
  } else if (inflateReset(&stream_) != Z_OK) {
    return false;
  }
  stream_.next_in = const_cast<Bytef*>(in);
  stream_.avail_in = static_cast<uInt>(in_size);
  stream_.next_out = out;
  stream_.avail_out = static_cast<uInt>(expected + 1);
  for (;;) {
    const int result = inflate(&stream_, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    // No progress (Z_BUF_ERROR), damage, the room used up (more than
    // expected) or the input used up before the stream's end (truncated).
    if (result != Z_OK || stream_.avail_out == 0 || stream_.avail_in == 0) return false;
  }
  return stream_.total_out == expected;
}

}  // namespace vl
