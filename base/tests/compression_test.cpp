/*
 * Checks tvCompressBuffer and tvDecompressBuffer for each compression type: none copies, the
 * fastest type is a zlib stream, and the other two write length-prefixed blocks. The cases build
 * repeatable input, compress it, and decompress it with the true plain size, a wrong size or
 * altered bytes. A refused decompression returns false with an empty output, which the Decompress
 * helper checks for its callers, while null input to the compressor raises.
 */
#include "base/compression.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ppmd_codec.h"
#include "platform/exception.h"

namespace vl {
namespace {

// Text-like bytes: compressible, but not trivially.
std::vector<uint8_t> SampleBytes(size_t n, uint32_t seed = 7) {
  static const char* kWords[] = {"account ", "login ", "password ", "https://example.org/ ",
                                 "notes\n", "2024-01-31 ", "category ", "x"};
  // mt19937 gives the same sequence on every platform for a given seed, so a failure can be
  // repeated. The last word is cut to reach exactly n bytes.
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  out.reserve(n);
  while (out.size() < n) {
    const std::string w = kWords[rng() % 8];
    for (char c : w) {
      if (out.size() == n) break;
      out.push_back(static_cast<uint8_t>(c));
    }
  }
  return out;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed = 11) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& in, uint8_t type) {
  std::vector<uint8_t> out;
  // EXPECT and not ASSERT, since a fatal assertion needs a function returning void; on failure the
  // caller goes on with whatever out holds.
  EXPECT_TRUE(tvCompressBuffer(in.data(), in.size(), out, type));
  return out;
}

bool Decompress(const std::vector<uint8_t>& in, int64_t expected, uint8_t type,
                std::vector<uint8_t>* out = nullptr) {
  std::vector<uint8_t> local{1, 2, 3};  // stale content must not survive a failure
  const bool ok = tvDecompressBuffer(in.data(), in.size(), local, expected, type);
  if (!ok) {
    EXPECT_TRUE(local.empty());
  }
  if (out) *out = local;
  return ok;
}

TEST(BufferCompression, TypeNoneCopiesAndNeverDecompresses) {
  const std::vector<uint8_t> in = SampleBytes(100);
  EXPECT_EQ(Compress(in, kCompressionNone), in);
  std::vector<uint8_t> out;
  EXPECT_FALSE(tvCompressBuffer(in.data(), 0, out, kCompressionNone));  // nothing produced
  EXPECT_FALSE(Decompress(in, 100, kCompressionNone));
}

TEST(BufferCompression, NullInputRaises) {
  std::vector<uint8_t> out;
  try {
    tvCompressBuffer(nullptr, 10, out, kCompressionFastest);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "tvCompressBuffer - inBuf = nil");
  }
}

TEST(BufferCompression, UnknownTypesFailBothWays) {
  const std::vector<uint8_t> in = SampleBytes(100);
  for (uint8_t type : {uint8_t{4}, uint8_t{5}, uint8_t{255}}) {
    std::vector<uint8_t> out;
    EXPECT_FALSE(tvCompressBuffer(in.data(), in.size(), out, type));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(Decompress(in, 100, type));
  }
}

TEST(BufferCompression, ExpectedSizeOfZeroOrLessFailsForEveryType) {
  // The stream is valid zlib, so for kCompressionFastest it is the size alone that makes the call
  // fail.
  const std::vector<uint8_t> z = Compress(SampleBytes(100), kCompressionFastest);
  for (uint8_t type = 0; type <= 3; ++type) {
    EXPECT_FALSE(Decompress(z, 0, type));
    EXPECT_FALSE(Decompress(z, -5, type));
  }
}

TEST(BufferCompression, ZlibRoundTripsAtLevelOne) {
  const std::vector<std::vector<uint8_t>> inputs = {
      SampleBytes(1), SampleBytes(1000), SampleBytes(300000), RandomBytes(70000),
      std::vector<uint8_t>(500000, 0)};
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.size());
    const std::vector<uint8_t> z = Compress(in, kCompressionFastest);
    // Two header bytes and the four of the Adler-32 checksum are needed in any stream. The header
    // 0x7801 is 30721 = 31 * 991, a multiple of 31 as the format requires.
    ASSERT_GE(z.size(), 6u);
    // RFC 1950 header: deflate with a 32K window, FLEVEL 0 (fastest), no dictionary.
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x01);
    std::vector<uint8_t> back;
    ASSERT_TRUE(Decompress(z, static_cast<int64_t>(in.size()), kCompressionFastest, &back));
    EXPECT_EQ(back, in);
  }
}

TEST(BufferCompression, ZlibRefusesAPlainSizeThatDiffers) {
  const std::vector<uint8_t> in = SampleBytes(5000);
  const std::vector<uint8_t> z = Compress(in, kCompressionFastest);
  EXPECT_FALSE(Decompress(z, 4999, kCompressionFastest));
  EXPECT_FALSE(Decompress(z, 5001, kCompressionFastest));
  EXPECT_FALSE(Decompress(z, 1, kCompressionFastest));
  EXPECT_FALSE(Decompress(z, int64_t{1} << 40, kCompressionFastest));
}

TEST(BufferCompression, ZlibRefusesEveryTruncation) {
  const std::vector<uint8_t> in = SampleBytes(3000);
  const std::vector<uint8_t> z = Compress(in, kCompressionFastest);
  // The longest cuts lack only checksum bytes: the plain bytes are all there, yet the call must
  // fail because the stream did not end properly.
  for (size_t n = 0; n < z.size(); ++n) {
    const std::vector<uint8_t> cut(z.begin(), z.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_FALSE(Decompress(cut, 3000, kCompressionFastest)) << "length " << n;
  }
}

TEST(BufferCompression, ZlibRefusesDamagedBytes) {
  const std::vector<uint8_t> in = SampleBytes(3000);
  const std::vector<uint8_t> z = Compress(in, kCompressionFastest);
  // Any changed bit is caught by the stream structure or by its checksum.
  for (size_t i = 0; i < z.size(); ++i) {
    for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}}) {
      std::vector<uint8_t> bad = z;
      bad[i] ^= mask;
      std::vector<uint8_t> out;
      if (Decompress(bad, 3000, kCompressionFastest, &out)) {
        EXPECT_EQ(out, in) << "byte " << i;  // only a change zlib ignores may pass
      }
    }
  }
  // Garbage of every kind.
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    // Lengths run from 1 to 97: seed 96 gives 97 and seed 97 gives 1.
    const std::vector<uint8_t> junk = RandomBytes(1 + seed % 97, seed);
    EXPECT_FALSE(Decompress(junk, 3000, kCompressionFastest));
  }
}

TEST(BufferCompression, ZlibStopsAtTheExpectedSizeOnOversizedStreams) {
  // 4 MB of zeros deflate to about 4 KB: a damaged plain size must not let
  // the output grow with the stream.
  const std::vector<uint8_t> big(4u << 20, 0);
  const std::vector<uint8_t> z = Compress(big, kCompressionFastest);
  EXPECT_FALSE(Decompress(z, 4096, kCompressionFastest));
  std::vector<uint8_t> out;
  // Called directly, ZDecompressBuf raises where tvDecompressBuffer returns false: 4194304 plain
  // bytes are far beyond the 100000 passed last.
  EXPECT_THROW(ZDecompressBuf(z.data(), z.size(), 0, out, 100000), Exception);
}

TEST(BufferCompression, ZlibIgnoresBytesAfterTheStream) {
  const std::vector<uint8_t> in = SampleBytes(777);
  std::vector<uint8_t> z = Compress(in, kCompressionFastest);
  z.insert(z.end(), {0xde, 0xad, 0xbe, 0xef});
  std::vector<uint8_t> back;
  ASSERT_TRUE(Decompress(z, 777, kCompressionFastest, &back));
  EXPECT_EQ(back, in);
}

TEST(BufferCompression, ZlibOfEmptyInputIsAStreamButNotDecompressible) {
  std::vector<uint8_t> out;
  // A real address keeps the null-input exception out of this case. The 8 bytes are the 2-byte
  // header, 2 bytes for an empty deflate block and the 4-byte checksum.
  const uint8_t dummy = 0;
  ASSERT_TRUE(tvCompressBuffer(&dummy, 0, out, kCompressionFastest));
  EXPECT_EQ(out.size(), 8u);
  EXPECT_FALSE(Decompress(out, 1, kCompressionFastest));
}

// ---- Block-coded types 2 and 3 ----

std::vector<uint8_t> Frame(std::initializer_list<std::vector<uint8_t>> blocks) {
  std::vector<uint8_t> out;
  for (const auto& b : blocks) {
    // Each block is preceded by its length, low byte first: 6 bytes get 06 00 00 00.
    const uint32_t l = static_cast<uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(l >> (8 * i)));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

uint32_t Le32(const uint8_t* p) {
  // The top byte is made unsigned before the shift, because 0x80 or more shifted by 24 does not
  // fit a signed int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

TEST(BufferCompression, BlockFramingRefusesMalformedLengths) {
  const std::vector<uint8_t> word = {0x34, 0x61, 0x00, 0x00, 0x11, 0x22};
  // A length of 0xffffffff plus its own 4 bytes wraps to 3 in 32 bits, which would seem to fit the
  // six bytes of input, so the sum must not be formed that way. The last row claims 7 bytes and
  // has 6.
  const std::vector<std::vector<uint8_t>> bad = {
      {0x06},                                   // length word cut short
      {0x06, 0x00, 0x00},                       // length word cut short
      Frame({{}}),                              // zero-length block
      {0xff, 0xff, 0xff, 0xff, 0x34, 0x61},     // length beyond the input
      {0x07, 0x00, 0x00, 0x00, 0x34, 0x61, 0x00, 0x00, 0x11, 0x22},  // one byte missing
  };
  for (uint8_t type : {kCompressionDefault, kCompressionMax}) {
    for (const auto& in : bad) EXPECT_FALSE(Decompress(in, 10, type));
  }
}

TEST(BufferCompression, BlockTypesFrameEachInputBlock) {
  struct Case {
    uint8_t type;
    size_t size;
    std::vector<size_t> blocks;  // input bytes per block
    uint32_t word;
  };
  // Blocks hold up to 819200 input bytes for the default type and 1638400 for the maximum: 2000000
  // = 2 * 819200 + 361600 makes three, and 1638401 needs a second block for one byte.
  const Case cases[] = {
      {kCompressionDefault, 2000000, {819200, 819200, 361600}, 0x6134},
      {kCompressionMax, 1, {1}, 0x631F},
      {kCompressionMax, 1638401, {1638400, 1}, 0x631F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> in = SampleBytes(c.size);
    const std::vector<uint8_t> z = Compress(in, c.type);
    size_t pos = 0;
    size_t blocks = 0;
    while (pos < z.size()) {
      // The length and the word after it must both be present before they are read. The length
      // counts the word but not itself, so the next block starts 4 + l further on.
      ASSERT_LE(pos + 8, z.size());
      const uint32_t l = Le32(&z[pos]);
      EXPECT_EQ(Le32(&z[pos + 4]), c.word);
      ASSERT_LE(l, z.size() - pos - 4);
      pos += 4 + l;
      ++blocks;
    }
    EXPECT_EQ(pos, z.size());
    EXPECT_EQ(blocks, c.blocks.size());
    std::vector<uint8_t> back;
    ASSERT_TRUE(Decompress(z, static_cast<int64_t>(c.size), c.type, &back));
    EXPECT_EQ(back, in);
    // Either block-coded type decodes the other's data.
    const uint8_t other = c.type == kCompressionMax ? kCompressionDefault : kCompressionMax;
    EXPECT_TRUE(Decompress(z, static_cast<int64_t>(c.size), other));
    // A total that differs from the plain size fails.
    EXPECT_FALSE(Decompress(z, static_cast<int64_t>(c.size) - 1, c.type));
    EXPECT_FALSE(Decompress(z, static_cast<int64_t>(c.size) + 1, c.type));
    // So does every cut through the framing.
    for (size_t cut : {z.size() - 1, z.size() / 2, size_t{5}}) {
      // The cuts lose the last byte, half of the data, and all but the first block's length and
      // one byte after it.
      const std::vector<uint8_t> part(z.begin(), z.begin() + static_cast<ptrdiff_t>(cut));
      EXPECT_FALSE(Decompress(part, static_cast<int64_t>(c.size), c.type));
    }
  }
}

}  // namespace
}  // namespace vl
