// Whole-buffer compression of BLOB values and of the BLOB directory image.
//
// The compression type is the ordinal of the table's compression level as the
// table header stores it (DO NOT CHANGE THESE VALUES):
//   0  none     the bytes as they are
//   1  fastest  one zlib stream (RFC 1950) at level 1 holding the whole input
//   2  default  block coder, blocks of 819200 input bytes, order 5, 20 MB
//   3  max      block coder, blocks of 1638400 input bytes, order 16, 50 MB
//
// Stored form of types 2 and 3, one record per input block until the end of
// the data (the last block may be shorter):
//
//   offset  size  content
//   0       4     L: bytes that follow in this block, 32-bit little-endian
//   4       L     the block coder's output (base/ppmd_codec.h), which begins
//                 with its 4-byte header word (0x6134 for type 2, 0x631F for
//                 type 3) and holds one independently coded block
//
// The plain size is not part of either stored form; the caller keeps it with
// the data and hands it to tvDecompressBuffer, which refuses any result of a
// different size.
//
// Ownership: results are returned in vectors the caller owns.
// Thread use: no shared state; calls may run on any thread.
// Input to the decompressors is untrusted: damaged, truncated or oversized
// data makes them fail (False / "error"), never read or write out of bounds,
// and never lets the output grow past the expected size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl {

// Compression types (TCompressionLevel ordinals).
inline constexpr uint8_t kCompressionNone = 0;
inline constexpr uint8_t kCompressionFastest = 1;
inline constexpr uint8_t kCompressionDefault = 2;
inline constexpr uint8_t kCompressionMax = 3;

// Input block sizes and model parameters of the block-coded types.
inline constexpr size_t kDefaultBlockSize = 800 * 1024;
inline constexpr size_t kMaxBlockSize = 1600 * 1024;

// Compresses in_size bytes of in_buf with the given type into out_buf
// (replaced). True when out_buf is non-empty afterwards. A null in_buf raises
// vl::Exception "tvCompressBuffer - inBuf = nil"; every other failure
// (unknown type, coder failure, input above 2^31 - 1 bytes) returns False with
// out_buf empty.
bool tvCompressBuffer(const uint8_t* in_buf, size_t in_size, std::vector<uint8_t>& out_buf,
                      uint8_t compression_type);

// Decompresses in_size bytes of in_buf, which must decode to exactly
// expected_size bytes (the plain size the caller stored; it may come from a
// damaged file, hence signed). True with out_buf holding expected_size bytes;
// on any failure False with out_buf empty. Type 0 and an expected size of 0
// or less always fail.
bool tvDecompressBuffer(const uint8_t* in_buf, size_t in_size, std::vector<uint8_t>& out_buf,
                        int64_t expected_size, uint8_t compression_type);

// Deflates the whole input into one zlib stream at the given level (0..9).
// Raises vl::Exception "error" when zlib fails.
void ZCompressBuf(const uint8_t* in_buf, size_t in_size, std::vector<uint8_t>& out_buf,
                  int level);

// Inflates one zlib stream. The output starts at out_estimate bytes (or, when
// that is 0, in_size rounded up to a multiple of 256) and grows as needed, but
// never beyond out_limit bytes: a stream that would produce more, a damaged or
// truncated stream, or one whose checksum does not match raises vl::Exception
// "error". Bytes after the end of the stream are ignored.
void ZDecompressBuf(const uint8_t* in_buf, size_t in_size, size_t out_estimate,
                    std::vector<uint8_t>& out_buf, size_t out_limit);

}  // namespace vl
