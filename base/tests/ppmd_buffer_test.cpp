// Buffer compression of types 2 and 3 (the block coder) through
// tvCompressBuffer and tvDecompressBuffer.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/compression.h"
#include "base/ppmd_codec.h"

namespace vl {
namespace {

// Builds text-like input from eight fragments, which repeats enough to compress well. The fixed
// seed makes each run identical, and the overshoot of the last fragment is cut off at the end.
std::vector<uint8_t> Notes(size_t n, uint32_t seed = 4) {
  static const char* kWords[] = {"user ",  "password: ", "https://mail.example.com/ ", "note\n",
                                 "PIN 0000 ", "security question ", "answer ", "2023-11-02 "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < n) {
    const std::string w = kWords[rng() % 8];
    out.insert(out.end(), w.begin(), w.end());
    // About one round in four adds a single character between '0' and 'z', since '0' + 74 is 'z'.
    if (rng() % 4 == 0) out.push_back(static_cast<uint8_t>('0' + rng() % 75));
  }
  out.resize(n);
  return out;
}

// Gives bytes without a pattern, the low eight bits of each draw, so the coder has nothing to
// predict from.
std::vector<uint8_t> Random(size_t n, uint32_t seed = 8) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Shuffled runs of all 256 byte values: no byte repeats within a run, which
// the block coder codes at slightly more than 8 bits a byte.
std::vector<uint8_t> Permutations(size_t n, uint32_t seed = 3) {
  // Whole runs are appended until n is reached and the rest is cut; 1024 bytes are exactly four
  // runs.
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < n) {
    std::vector<uint8_t> run(256);
    for (int i = 0; i < 256; ++i) run[i] = static_cast<uint8_t>(i);
    std::shuffle(run.begin(), run.end(), rng);
    out.insert(out.end(), run.begin(), run.end());
  }
  out.resize(n);
  return out;
}

// Returns one coded block without its length word. PPMEncodeBlock reports the bytes written, to
// which the roomy buffer is cut. The default order and memory give the same leading bytes as type
// 2 in the reference vectors below, while 16 and 50 match type 3.
std::vector<uint8_t> Block(const std::vector<uint8_t>& in, int order = 5, int memory_mb = 20) {
  std::vector<uint8_t> out(in.size() * 2 + 64);
  out.resize(PPMEncodeBlock(in.data(), in.size(), out.data(), out.size(), order, memory_mb));
  return out;
}

// Frames coded blocks as the stored form does: a 4-byte length before each.
std::vector<uint8_t> Frame(std::initializer_list<std::vector<uint8_t>> blocks) {
  std::vector<uint8_t> out;
  for (const auto& b : blocks) {
    const auto l = static_cast<uint32_t>(b.size());
    // The lowest byte goes first, so a block of 10 bytes is preceded by 10, 0, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(l >> (8 * i)));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

bool Decompress(const std::vector<uint8_t>& in, int64_t expected, uint8_t type,
                std::vector<uint8_t>* out = nullptr) {
  // Starts with two stale bytes, so that a refused call passes only if it clears the output.
  std::vector<uint8_t> local{9, 9};
  const bool ok = tvDecompressBuffer(in.data(), in.size(), local, expected, type);
  if (!ok) {
    EXPECT_TRUE(local.empty());
  }
  if (out) *out = local;
  return ok;
}

constexpr uint8_t kBlockTypes[] = {kCompressionDefault, kCompressionMax};

TEST(PpmBufferCompression, RoundTripsBothTypes) {
  const struct {
    const char* name;
    std::vector<uint8_t> data;
  } inputs[] = {
      {"one byte", {'!'}},
      {"note", Notes(200)},
      {"notes", Notes(4096)},
      {"random", Random(20000)},
      {"repetitive", std::vector<uint8_t>(300000, 'z')},
  };
  for (uint8_t type : kBlockTypes) {
    for (const auto& in : inputs) {
      SCOPED_TRACE(std::string(in.name) + " type " + std::to_string(type));
      std::vector<uint8_t> z;
      ASSERT_TRUE(tvCompressBuffer(in.data.data(), in.data.size(), z, type));
      // The least a stored buffer may hold: the length word, the four leading bytes of the block
      // and four bytes of coded data.
      ASSERT_GE(z.size(), 8u + 4u);
      // A single block is expected, whose length word counts everything after itself: 10 for a
      // stored buffer of 14 bytes.
      EXPECT_EQ(z[0] | z[1] << 8 | z[2] << 16 | z[3] << 24, static_cast<int>(z.size() - 4));
      std::vector<uint8_t> back;
      ASSERT_TRUE(Decompress(z, static_cast<int64_t>(in.data.size()), type, &back));
      EXPECT_EQ(back, in.data);
    }
  }
}

// Reads two digits at a time; a single digit left at the end is ignored.
std::vector<uint8_t> FromHex(const char* hex) {
  std::vector<uint8_t> out;
  for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  }
  return out;
}

// Reference vectors made by an independent variant G coder: whole stored
// buffers of types 2 and 3 for small inputs, and the block the coder makes
// for no input at all. Both directions must give exactly these bytes.
TEST(PpmBufferCompression, MatchesReferenceVectorsBothWays) {
  const std::string note = "Bank PIN for the joint account: 4711. Change it in March.\n";
  // Both types share this code for the note; only the four bytes in front of it differ. With its
  // 54 bytes the block is 58 long, which is the 3a in the length word.
  const std::string note_code =
      "a55eddf28cb1398e81aed9d6ddcda56096977abe541ed5d4fd0e3e04815d28e50e7f5856ac626e410c7331"
      "6f96a1de329a47910fb800";
  const struct {
    const char* name;
    std::string in;
    uint8_t type;
    std::string stored;
  } cases[] = {
      {"byte A, type 2", "A", kCompressionDefault, "0a00000034610000a52f16360000"},
      {"byte A, type 3", "A", kCompressionMax, "0a0000001f630000a52f16360000"},
      {"note, type 2", note, kCompressionDefault, "3a00000034610000" + note_code},
      {"note, type 3", note, kCompressionMax, "3a0000001f630000" + note_code},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> in(c.in.begin(), c.in.end());
    const std::vector<uint8_t> stored = FromHex(c.stored.c_str());
    std::vector<uint8_t> z;
    ASSERT_TRUE(tvCompressBuffer(in.data(), in.size(), z, c.type));
    EXPECT_EQ(z, stored);
    std::vector<uint8_t> back;
    ASSERT_TRUE(Decompress(stored, static_cast<int64_t>(in.size()), c.type, &back));
    EXPECT_EQ(back, in);
  }

  // No input: the end-of-data escape alone, then the flush.
  for (const auto& [order, memory_mb, block] :
       {std::tuple{5, 20, "34610000ff86078d00"}, std::tuple{16, 50, "1f630000ff86078d00"}}) {
    const std::vector<uint8_t> expected = FromHex(block);
    uint8_t out[64];
    // Calls the block coder directly, because tvCompressBuffer refuses empty input.
    const size_t n = PPMEncodeBlock(nullptr, 0, out, sizeof out, order, memory_mb);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), expected);
  }
}

TEST(PpmBufferCompression, EmptyInputGivesNothingToStore) {
  // Gives the call a valid pointer, so that the size of 0 alone is the reason for the refusal.
  const uint8_t dummy = 0;
  for (uint8_t type : kBlockTypes) {
    std::vector<uint8_t> z{1};
    EXPECT_FALSE(tvCompressBuffer(&dummy, 0, z, type));
    EXPECT_TRUE(z.empty());
    EXPECT_FALSE(Decompress({}, 0, type));
  }
}

TEST(PpmBufferCompression, InputThatOutgrowsTheFirstBufferStillCompresses) {
  const std::vector<uint8_t> in = Permutations(1024);
  // Precondition: the coded block does not fit 5 % above the input plus 50
  // bytes, less the length word.
  std::vector<uint8_t> room(in.size() + in.size() / 20 + 50 - 4);
  // The room is 1024 + 51 + 50 - 4 = 1121 bytes, and a result of 0 means that the block did not
  // fit. Without this check the test could pass on input that never needed a larger buffer.
  ASSERT_EQ(PPMEncodeBlock(in.data(), in.size(), room.data(), room.size(), 5, 20), 0u);
  for (uint8_t type : kBlockTypes) {
    std::vector<uint8_t> z;
    ASSERT_TRUE(tvCompressBuffer(in.data(), in.size(), z, type));
    // The stored form must exceed 1125 bytes, the whole first allowance including the length word.
    EXPECT_GT(z.size(), room.size() + 4);
    std::vector<uint8_t> back;
    ASSERT_TRUE(Decompress(z, static_cast<int64_t>(in.size()), type, &back));
    EXPECT_EQ(back, in);
  }
}

TEST(PpmBufferCompression, BlocksFollowOneAnotherInTheOutput) {
  // Blocks of different models, as a file may hold after a change of type.
  const std::vector<uint8_t> a = Notes(3000, 1);
  const std::vector<uint8_t> b = Random(500, 2);
  // Each block is coded with its own order and memory size. Decoding must therefore take these
  // from the block and not from the type passed in, which is why both types must give the same
  // 6500 bytes.
  const std::vector<uint8_t> framed = Frame({Block(a), Block(b, 16, 50), Block(a, 2, 1)});
  std::vector<uint8_t> expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  expected.insert(expected.end(), a.begin(), a.end());
  for (uint8_t type : kBlockTypes) {
    std::vector<uint8_t> back;
    ASSERT_TRUE(Decompress(framed, static_cast<int64_t>(expected.size()), type, &back));
    EXPECT_EQ(back, expected);
  }
}

TEST(PpmBufferCompression, RefusesATotalOtherThanTheExpectedSize) {
  const std::vector<uint8_t> a = Notes(1000, 5);
  const std::vector<uint8_t> framed = Frame({Block(a), Block(a)});
  // The true total is 2000. The sizes tried end inside the first block, at the border between the
  // two, inside the second and one byte either side of the total. The last two are huge: 2^40 cut
  // to 32 bits would be 0.
  for (int64_t expected : {int64_t{1}, int64_t{999}, int64_t{1000}, int64_t{1001}, int64_t{1999},
                           int64_t{2001}, int64_t{1} << 31, int64_t{1} << 40}) {
    EXPECT_FALSE(Decompress(framed, expected, kCompressionDefault)) << expected;
  }
  EXPECT_TRUE(Decompress(framed, 2000, kCompressionDefault));
}

TEST(PpmBufferCompression, ABlockThatDecodesToNothingFailsTheCall) {
  uint8_t empty[64];
  // A well-formed block that holds no data, so the refusals below are not caused by damaged code.
  const size_t n = PPMEncodeBlock(nullptr, 0, empty, sizeof empty, 5, 20);
  ASSERT_NE(n, 0u);
  const std::vector<uint8_t> nothing(empty, empty + n);
  const std::vector<uint8_t> abc = Block({'a', 'b', 'c'});
  for (const auto& framed : {Frame({nothing, abc}), Frame({abc, nothing}), Frame({nothing})}) {
    // For the first two buffers 3 is the true total, so only the empty block can make the call
    // fail, whether it comes first or last.
    EXPECT_FALSE(Decompress(framed, 3, kCompressionDefault));
    EXPECT_FALSE(Decompress(framed, 6, kCompressionMax));
  }
}

TEST(PpmBufferCompression, RefusesBadLengthWords) {
  const std::vector<uint8_t> a = Notes(700, 6);
  const std::vector<uint8_t> block = Block(a);
  const std::vector<uint8_t> good = Frame({block, block});
  // The undamaged buffer has to decode, or the refusals below would prove nothing about the length
  // words.
  ASSERT_TRUE(Decompress(good, 1400, kCompressionDefault));
  // Offset of the second length word, after the first word and its block.
  const size_t second = 4 + block.size();
  const auto l = static_cast<uint32_t>(block.size());
  for (size_t at : {size_t{0}, second}) {
    // Tries lengths too small for a block, lengths just off the true one and lengths far beyond
    // the buffer; the last is -1 if taken as signed. In the first word, l + 4 would swallow the
    // length word of the second block.
    for (uint32_t bad : {0u, 1u, 4u, l - 1, l + 1, l + 4, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
      std::vector<uint8_t> framed = good;
      for (int i = 0; i < 4; ++i) framed[at + i] = static_cast<uint8_t>(bad >> (8 * i));
      EXPECT_FALSE(Decompress(framed, 1400, kCompressionDefault)) << at << " " << bad;
    }
  }
}

TEST(PpmBufferCompression, RefusesEveryTruncationAndEveryFlippedByte) {
  // Both types decode alike: one of them is enough here.
  const std::vector<uint8_t> in = Notes(800, 7);
  std::vector<uint8_t> z;
  ASSERT_TRUE(tvCompressBuffer(in.data(), in.size(), z, kCompressionDefault));
  // Stops one short of the full size, because the complete buffer is valid; n = 0 covers empty
  // input.
  for (size_t n = 0; n < z.size(); ++n) {
    const std::vector<uint8_t> cut(z.begin(), z.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_FALSE(Decompress(cut, static_cast<int64_t>(in.size()), kCompressionDefault)) << n;
  }
  // Without a checksum a changed byte can only be caught by the coded
  // stream's structure and its exact end; a change that decodes to the same
  // bytes is harmless, any other must fail.
  for (size_t i = 0; i < z.size(); ++i) {
    std::vector<uint8_t> bad = z;
    // Flips one bit in each byte, a different one from byte to byte: byte 10 has bit 2 flipped.
    // Starting at 0 includes the length word and the leading bytes of the block.
    bad[i] ^= static_cast<uint8_t>(1u << (i % 8));
    std::vector<uint8_t> back;
    if (Decompress(bad, static_cast<int64_t>(in.size()), kCompressionDefault, &back)) {
      EXPECT_EQ(back, in) << "byte " << i;
    }
  }
}

}  // namespace
}  // namespace vl
