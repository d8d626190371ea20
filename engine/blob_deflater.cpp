#include "engine/blob_deflater.h"

#include <cstring>
#include <limits>

namespace vl {

TBLOBDeflater::TBLOBDeflater() { ready_ = deflateInit(&stream_, 1) == Z_OK; }

TBLOBDeflater::~TBLOBDeflater() {
  if (ready_) deflateEnd(&stream_);
}

bool TBLOBDeflater::Compress(const uint8_t* in, size_t size, std::vector<uint8_t>& out,
                             size_t head) {
  out.clear();
  if (!ready_ || size > std::numeric_limits<uInt>::max() / 2 || (in == nullptr && size != 0) ||
      deflateReset(&stream_) != Z_OK) {
    return false;
  }
  out.resize(head + deflateBound(&stream_, static_cast<uLong>(size)));
  stream_.next_in = const_cast<Bytef*>(in);
  stream_.avail_in = static_cast<uInt>(size);
  stream_.next_out = out.data() + head;
  stream_.avail_out = static_cast<uInt>(out.size() - head);
  if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) {
    out.clear();
    return false;
  }
  out.resize(head + stream_.total_out);
  return stream_.total_out > 0;
}

bool TBLOBDeflater::Start(std::vector<uint8_t>& out, size_t head) {
  out.resize(head);
  out_ = nullptr;
  if (!ready_ || deflateReset(&stream_) != Z_OK) {
    out.clear();
    return false;
  }
  out_ = &out;
  return true;
}

bool TBLOBDeflater::Add(const uint8_t* in, size_t size) {
  if (out_ == nullptr) return false;
  // Pieces stay far below zlib's 32-bit counts.
  constexpr size_t kMaxPiece = size_t{1} << 30;
  while (size > 0) {
    const size_t n = std::min(size, kMaxPiece);
    stream_.next_in = const_cast<Bytef*>(in);
    stream_.avail_in = static_cast<uInt>(n);
    if (!Deflate(Z_NO_FLUSH)) return false;
    in += n;
    size -= n;
  }
  return true;
}

bool TBLOBDeflater::Finish() {
  if (out_ == nullptr) return false;
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  const bool done = Deflate(Z_FINISH);
  out_ = nullptr;
  return done;
}

bool TBLOBDeflater::Deflate(int flush) {
  // Output goes through a small buffer and is appended, so that the output
  // vector is never zero-filled ahead of what deflate writes.
  uint8_t piece[64 * 1024];
  for (;;) {
    stream_.next_out = piece;
    stream_.avail_out = sizeof piece;
    const int result = deflate(&stream_, flush);
    const size_t produced = sizeof piece - stream_.avail_out;
    out_->insert(out_->end(), piece, piece + produced);
    if (result == Z_STREAM_END) return true;
    // Without finishing, input used up and nothing more waiting to come out
    // (zlib says Z_BUF_ERROR when it had nothing at all to do).
    if (flush == Z_NO_FLUSH && stream_.avail_in == 0 &&
        (result == Z_BUF_ERROR || (result == Z_OK && stream_.avail_out != 0))) {
      return true;
    }
    if (result != Z_OK) break;
  }
  out_->clear();
  out_ = nullptr;
  return false;
}

}  // namespace vl
