#include "base/compression.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

#include <zlib.h>

#include "base/ppmd_codec.h"
#include "platform/exception.h"

namespace vl {
namespace {

// Sizes are 32-bit signed where the engine stores them.
constexpr size_t kMaxBufferSize = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// Deflate cannot expand a byte of input into more than 1032 bytes of output;
// a first guess above that would only allocate memory the stream cannot fill.
constexpr size_t kMaxInflateRatio = 1032;

struct BlockParams {
  size_t block_size;
  int order;
  int memory_mb;
};

// Codings of one block before giving up: in the room left, then in twice,
// four and eight times the block's size (a failure to get the model memory
// fails every attempt).
constexpr size_t kBlockRetries = 4;

constexpr BlockParams kBlockParams[2] = {
    {kDefaultBlockSize, 5, 20},  // type 2
    {kMaxBlockSize, 16, 50},     // type 3
};

size_t RoundUp256(size_t n) { return (n + 255) / 256 * 256; }

[[noreturn]] void ZError() { throw Exception("error"); }

void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Frees the zlib state on every way out of the wrappers.
class DeflateStream {
 public:
  explicit DeflateStream(int level) {
    if (deflateInit(&zs_, level) != Z_OK) ZError();
  }
  ~DeflateStream() { deflateEnd(&zs_); }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  z_stream* get() { return &zs_; }

 private:
  z_stream zs_{};
};

class InflateStream {
 public:
  InflateStream() {
    if (inflateInit(&zs_) != Z_OK) ZError();
  }
  ~InflateStream() { inflateEnd(&zs_); }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  z_stream* get() { return &zs_; }

 private:
  z_stream zs_{};
};

bool BlockCompress(const uint8_t* in, size_t in_size, std::vector<uint8_t>& out,
                   const BlockParams& params) {
  // The buffer starts 5 % above the input plus 50 bytes, which text and most
  // data never fill. Data that does not compress can need more: a block that
  // would not fit is coded again with more room, so that every input can be
  // stored (the stored bytes do not depend on the room given).
  out.assign(in_size + in_size / 20 + 50, 0);
  size_t pos = 0;
  for (size_t offset = 0; offset < in_size;) {
    const size_t n = std::min(params.block_size, in_size - offset);
    size_t coded = 0;
    for (size_t attempt = 0; coded == 0 && attempt < kBlockRetries; ++attempt) {
      if (attempt > 0) {
        const size_t room = (n + 64) << attempt;
        if (out.size() - pos - 4 < room) out.resize(pos + 4 + room, 0);
      }
      if (out.size() - pos <= 4) continue;
      coded = PPMEncodeBlock(in + offset, n, out.data() + pos + 4, out.size() - pos - 4,
                             params.order, params.memory_mb);
    }
    if (coded == 0 || coded > out.size() - pos - 4 ||
        coded > std::numeric_limits<uint32_t>::max()) {
      return false;
    }
    StoreLe32(out.data() + pos, static_cast<uint32_t>(coded));
    pos += 4 + coded;
    offset += n;
  }
  out.resize(pos);
  return pos > 0;
}

// The block lengths of stored type 2/3 data, checked against the input
// before anything is decoded: each length word is whole, each block non-empty
// and within the input, and the blocks end exactly at its end. Empty when the
// framing is unsound.
std::vector<size_t> BlockLengths(const uint8_t* in, size_t in_size) {
  std::vector<size_t> lengths;
  for (size_t pos = 0; pos < in_size;) {
    if (in_size - pos < 4) return {};
    const size_t length = LoadLe32(in + pos);
    pos += 4;
    if (length == 0 || length > in_size - pos) return {};
    lengths.push_back(length);
    pos += length;
  }
  return lengths;
}

bool BlockDecompress(const uint8_t* in, size_t in_size, std::vector<uint8_t>& out,
                     size_t expected) {
  const std::vector<size_t> lengths = BlockLengths(in, in_size);
  // Every block decodes to 1 to kMaxBlockSize bytes.
  const size_t fewest_blocks = (expected + kMaxBlockSize - 1) / kMaxBlockSize;
  if (lengths.empty() || lengths.size() > expected || lengths.size() < fewest_blocks) {
    return false;
  }
  size_t pos = 0;
  size_t produced = 0;
  for (const size_t length : lengths) {
    pos += 4;
    if (produced == expected) return false;  // more blocks than the plain size allows
    // No sound block holds more than the larger input block size, so the
    // output grows with the data actually present, not with a size read from
    // a file.
    const size_t room = std::min(expected - produced, kMaxBlockSize);
    out.resize(produced + room);
    const size_t decoded = PPMDecodeBlock(in + pos, length, out.data() + produced, room);
    if (decoded == 0 || decoded > room) return false;
    produced += decoded;
    out.resize(produced);
    pos += length;
  }
  return produced == expected;
}

}  // namespace

void ZCompressBuf(const uint8_t* in_buf, size_t in_size, std::vector<uint8_t>& out_buf,
                  int level) {
  if (in_size > std::numeric_limits<uInt>::max() || (in_buf == nullptr && in_size != 0)) ZError();
  DeflateStream stream(level);
  z_stream* zs = stream.get();
  out_buf.assign(RoundUp256(in_size + in_size / 10 + 12), 0);
  zs->next_in = const_cast<Bytef*>(in_buf);
  zs->avail_in = static_cast<uInt>(in_size);
  for (;;) {
    const size_t produced = zs->total_out;
    const size_t room = out_buf.size() - produced;
    zs->next_out = out_buf.data() + produced;
    zs->avail_out = static_cast<uInt>(std::min<size_t>(room, std::numeric_limits<uInt>::max()));
    const int result = deflate(zs, Z_FINISH);
    if (result == Z_STREAM_END) break;
    if (result < 0 && result != Z_BUF_ERROR) ZError();
    if (zs->avail_out != 0) ZError();  // neither finished nor out of room: no progress possible
    out_buf.resize(out_buf.size() + std::max<size_t>(256, RoundUp256(out_buf.size() / 4)));
  }
  out_buf.resize(zs->total_out);
}

void ZDecompressBuf(const uint8_t* in_buf, size_t in_size, size_t out_estimate,
                    std::vector<uint8_t>& out_buf, size_t out_limit) {
  out_buf.clear();
  if (in_buf == nullptr || in_size == 0 || in_size > std::numeric_limits<uInt>::max()) ZError();
  InflateStream stream;
  z_stream* zs = stream.get();
  // One byte of room beyond the limit shows a stream that would pass it.
  const size_t hard_cap = out_limit + 1;
  const size_t ratio_bound = in_size > kMaxBufferSize ? hard_cap : in_size * kMaxInflateRatio + 256;
  size_t first = out_estimate != 0 ? out_estimate : RoundUp256(in_size);
  first = std::min({first, ratio_bound, hard_cap});
  const size_t step = RoundUp256(in_size);
  out_buf.resize(std::max<size_t>(first, 1));
  zs->next_in = const_cast<Bytef*>(in_buf);
  zs->avail_in = static_cast<uInt>(in_size);
  for (;;) {
    const size_t produced = zs->total_out;
    if (produced > out_limit) ZError();
    if (produced == out_buf.size()) {
      if (out_buf.size() >= hard_cap) ZError();
      out_buf.resize(std::min(out_buf.size() + step, hard_cap));
    }
    const size_t room = out_buf.size() - produced;
    zs->next_out = out_buf.data() + produced;
    zs->avail_out = static_cast<uInt>(std::min<size_t>(room, std::numeric_limits<uInt>::max()));
    const uInt in_before = zs->avail_in;
    const uInt out_before = zs->avail_out;
    const int result = inflate(zs, Z_NO_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && result != Z_BUF_ERROR) ZError();
    // Input used up before the end of the stream: truncated.
    if (zs->avail_in == 0 && zs->avail_out != 0) ZError();
    if (zs->avail_in == in_before && zs->avail_out == out_before) ZError();
  }
  if (zs->total_out > out_limit) ZError();
  out_buf.resize(zs->total_out);
}

bool tvCompressBuffer(const uint8_t* in_buf, size_t in_size, std::vector<uint8_t>& out_buf,
                      uint8_t compression_type) {
  if (in_buf == nullptr) throw Exception("tvCompressBuffer - inBuf = nil");
  out_buf.clear();
  if (in_size > kMaxBufferSize) return false;
  try {
    bool ok = false;
    switch (compression_type) {
      case kCompressionNone:
        out_buf.assign(in_buf, in_buf + in_size);
        ok = !out_buf.empty();
        break;
      case kCompressionFastest:
        ZCompressBuf(in_buf, in_size, out_buf, 1);
        ok = !out_buf.empty();
        break;
      case kCompressionDefault:
      case kCompressionMax:
        ok = BlockCompress(in_buf, in_size, out_buf, kBlockParams[compression_type - 2]);
        break;
      default:
        break;
    }
    if (!ok) out_buf.clear();
    return ok;
  } catch (const std::exception&) {
    out_buf.clear();
    return false;
  }
}

bool tvDecompressBuffer(const uint8_t* in_buf, size_t in_size, std::vector<uint8_t>& out_buf,
                        int64_t expected_size, uint8_t compression_type) {
  out_buf.clear();
  if (expected_size <= 0 || static_cast<uint64_t>(expected_size) > kMaxBufferSize) return false;
  if (in_buf == nullptr || in_size == 0 || in_size > kMaxBufferSize) return false;
  const size_t expected = static_cast<size_t>(expected_size);
  try {
    bool ok = false;
    switch (compression_type) {
      case kCompressionFastest:
        ZDecompressBuf(in_buf, in_size, expected, out_buf, expected);
        ok = out_buf.size() == expected;
        break;
      case kCompressionDefault:
      case kCompressionMax:
        ok = BlockDecompress(in_buf, in_size, out_buf, expected);
        break;
      default:  // type 0 is never stored through this routine; others are unknown
        break;
    }
    if (!ok) out_buf.clear();
    return ok;
  } catch (const std::exception&) {
    out_buf.clear();
    return false;
  }
}

}  // namespace vl
