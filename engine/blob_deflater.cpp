#include "engine/blob_deflater.h"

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

}  // namespace vl
