/*
 * Drives PPMEncodeBlock and PPMDecodeBlock from outside, mostly through the Encode and Decode
 * helpers, over text, noise and hand-damaged blocks. Both calls return a byte count, with 0
 * standing for refusal, so most checks come down to that count and a comparison of the bytes. The
 * tests also pin the block layout: a 4-byte little-endian header word, the coded bytes, then 4
 * flush bytes. Inputs come from generators with fixed seeds, so a failing case comes back on the
 * next run.
 */
#include "base/ppmd_codec.h"

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

// Note-like text: words, numbers, line breaks and now and then a stray letter.
std::vector<uint8_t> Notes(size_t n, uint32_t seed = 3) {
  static const char* kWords[] = {"account ", "login: ",     "password ", "https://example.org/",
                                 "notes\r\n", "2024-01-31 ", "PIN ",      "recovery code ",
                                 "the ",      "bank ",       "e-mail ",   "Server 12 "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  // The last pass starts below n and adds at most 20 characters and one stray byte, so 32 spare
  // bytes avoid a reallocation.
  out.reserve(n + 32);
  while (out.size() < n) {
    // The divisor is the number of entries in kWords; change both together.
    const std::string w = kWords[rng() % 12];
    out.insert(out.end(), w.begin(), w.end());
    // 'A' + 0..57 runs from 'A' to 'z', so the six punctuation marks between 'Z' and 'a' turn up
    // too.
    if (rng() % 5 == 0) out.push_back(static_cast<uint8_t>('A' + rng() % 58));
  }
  // Cuts the last word short so that the length is exactly n, which capacity tests depend on.
  out.resize(n);
  return out;
}

std::vector<uint8_t> Random(size_t n, uint32_t seed = 9) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Gives the coder twice the input plus 64 bytes, so that tiny or incompressible input still fits:
// one byte gets 66. A refusal is recorded as a test failure and yields an empty vector, since a
// function returning a value cannot use ASSERT.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& in, int order, int memory_mb) {
  std::vector<uint8_t> out(in.size() * 2 + 64);
  const size_t n = PPMEncodeBlock(in.data(), in.size(), out.data(), out.size(), order, memory_mb);
  EXPECT_NE(n, 0u);
  out.resize(n);
  return out;
}

// Decodes into exactly `capacity` bytes of room; nullopt-like empty result
// with ok false on failure.
bool Decode(const std::vector<uint8_t>& block, size_t capacity, std::vector<uint8_t>* out) {
  std::vector<uint8_t> room(capacity);
  const size_t n = PPMDecodeBlock(block.data(), block.size(), room.data(), room.size());
  // The returned count becomes the length, so a refusal leaves `out` empty. A block that codes no
  // data also counts as failure here, because its count is 0 as well.
  room.resize(n);
  if (out) *out = room;
  return n != 0;
}

// Bytes 34 61 00 00 give 0x6134. The top byte is made unsigned before the shift, because 0x80 or
// more shifted by 24 would not fit in an int.
uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

TEST(PpmBlockCoder, RoundTripsEveryKindOfInput) {
  std::vector<uint8_t> ramp(1024);
  // 7 has no common factor with 256, so each run of 256 entries holds every byte value once; 1024
  // entries hold each four times.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7);
  const struct {
    const char* name;
    std::vector<uint8_t> data;
  } inputs[] = {
      {"one byte", {0x5A}},
      {"two bytes", {0xFF, 0x00}},
      {"notes", Notes(20000)},
      {"random", Random(5000)},
      {"zeros", std::vector<uint8_t>(100000, 0)},
      {"every byte value", ramp},
  };
  const struct {
    int order;
    int memory_mb;
  } models[] = {{5, 20}, {16, 50}, {2, 1}};
  for (const auto& m : models) {
    for (const auto& in : inputs) {
      SCOPED_TRACE(std::string(in.name) + " order " + std::to_string(m.order));
      const std::vector<uint8_t> block = Encode(in.data, m.order, m.memory_mb);
      std::vector<uint8_t> back;
      // The room is exactly the original size, so the decoder must manage without any slack for
      // the end-of-data escape.
      ASSERT_TRUE(Decode(block, in.data.size(), &back));
      EXPECT_EQ(back, in.data);
    }
  }
}

TEST(PpmBlockCoder, HeaderWordNamesOrderMemoryAndVariant) {
  const struct {
    int order;
    int memory_mb;
    // The low digit is order - 1, the next two are memory_mb - 1, and the digit above them is 6.
    // Order 5 with 20 MB gives 4 and 19 = 0x13, hence 0x6134; order 16 with 256 MB fills both
    // fields, 0x6FFF.
    uint32_t word;
  } cases[] = {{5, 20, 0x6134}, {16, 50, 0x631F}, {2, 1, 0x6001}, {16, 256, 0x6FFF}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> block = Encode({'a', 'b'}, c.order, c.memory_mb);
    ASSERT_GE(block.size(), 8u);
    EXPECT_EQ(Le32(block.data()), c.word);
  }
}

TEST(PpmBlockCoder, OneByteBlockIsHeaderCodedByteAndFlush) {
  // The byte and the end-of-data escape take at most a few bytes of code
  // before the 4 flush bytes.
  const std::vector<uint8_t> block = Encode({'x'}, 16, 50);
  EXPECT_GE(block.size(), 4u + 4u + 1u);
  EXPECT_LE(block.size(), 4u + 4u + 3u);
}

TEST(PpmBlockCoder, RefusesBadParameters) {
  const uint8_t in[3] = {1, 2, 3};
  uint8_t out[64];
  // Each pair has one value just outside its range: orders run from 2 to 16 and memory from 1 to
  // 256 MB, the limits that still encode in the header test.
  for (const auto& [order, mb] : {std::pair{1, 20}, {17, 20}, {5, 0}, {5, 257}}) {
    EXPECT_EQ(PPMEncodeBlock(in, 3, out, sizeof out, order, mb), 0u) << order << " " << mb;
  }
  // A null input is refused because the length is 3; with length 0 it is accepted, as
  // EmptyBlockCodesButDecodesToNothing shows.
  EXPECT_EQ(PPMEncodeBlock(nullptr, 3, out, sizeof out, 5, 20), 0u);
  EXPECT_EQ(PPMEncodeBlock(in, 3, nullptr, 64, 5, 20), 0u);
}

TEST(PpmBlockCoder, EncoderStopsAtItsCapacity) {
  const std::vector<uint8_t> in = Notes(3000);
  const std::vector<uint8_t> full = Encode(in, 5, 20);
  constexpr uint8_t kGuard = 0xA5;
  // The sizes end at different points: no room, a cut header, the header alone, header and flush
  // without coded bytes, the middle of the code, and one byte short.
  for (size_t cap : {size_t{0}, size_t{3}, size_t{4}, size_t{8}, full.size() / 2,
                     full.size() - 1}) {
    // The 16 guard bytes behind `cap` reveal an overrun. They also keep out.data() non-null for
    // cap 0, so that the refusal there comes from the capacity.
    std::vector<uint8_t> out(cap + 16, kGuard);
    EXPECT_EQ(PPMEncodeBlock(in.data(), in.size(), out.data(), cap, 5, 20), 0u) << cap;
    for (size_t i = cap; i < out.size(); ++i) ASSERT_EQ(out[i], kGuard) << "wrote past " << cap;
  }
  std::vector<uint8_t> exact(full.size());
  ASSERT_EQ(PPMEncodeBlock(in.data(), in.size(), exact.data(), exact.size(), 5, 20), full.size());
  EXPECT_EQ(exact, full);
}

TEST(PpmBlockCoder, DecoderRefusesMoreOutputThanItsCapacity) {
  const std::vector<uint8_t> in = Notes(5000);
  const std::vector<uint8_t> block = Encode(in, 5, 20);
  // One byte too few is a refusal, not a shortened result; spare room is fine, and the count then
  // gives the true length.
  EXPECT_FALSE(Decode(block, in.size() - 1, nullptr));
  EXPECT_FALSE(Decode(block, 0, nullptr));
  std::vector<uint8_t> back;
  ASSERT_TRUE(Decode(block, in.size() + 100, &back));
  EXPECT_EQ(back, in);
}

TEST(PpmBlockCoder, EmptyBlockCodesButDecodesToNothing) {
  uint8_t out[64];
  const size_t n = PPMEncodeBlock(nullptr, 0, out, sizeof out, 5, 20);
  ASSERT_EQ(n, 4u + 1u + 4u);  // header, one byte of escape, flush
  uint8_t room[8];
  // The count 0 is the same answer a damaged block gets, so a caller has to keep track of empty
  // data itself.
  EXPECT_EQ(PPMDecodeBlock(out, n, room, sizeof room), 0u);
}

TEST(PpmBlockCoder, ModelRestartsWhenItsMemoryRunsOut) {
  // Until memory runs out the coded bytes do not depend on the memory size,
  // only the header word does; a larger input exhausts 1 MB at order 16 and
  // the model restarts, so the two codings part ways, and both decode.
  const std::vector<uint8_t> small = Notes(2000, 21);
  std::vector<uint8_t> a = Encode(small, 16, 1);
  std::vector<uint8_t> b = Encode(small, 16, 2);
  // The first 4 bytes are skipped because the header words differ: 0x600F for 1 MB, 0x601F for 2
  // MB.
  EXPECT_TRUE(std::equal(a.begin() + 4, a.end(), b.begin() + 4, b.end()));

  const std::vector<uint8_t> big = Notes(100000, 22);
  a = Encode(big, 16, 1);
  b = Encode(big, 16, 50);
  EXPECT_FALSE(std::equal(a.begin() + 4, a.end(), b.begin() + 4, b.end()));
  for (const auto* block : {&a, &b}) {
    std::vector<uint8_t> back;
    ASSERT_TRUE(Decode(*block, big.size(), &back));
    EXPECT_EQ(back, big);
  }
}

TEST(PpmBlockCoder, DecoderRefusesBadHeaderWords) {
  std::vector<uint8_t> block = Encode(Notes(300), 5, 20);
  for (uint32_t word : {0x5134u, 0x7134u, 0x16134u, 0x6130u /* order 1 */}) {
    // Overwrites the header in little-endian order and leaves the code behind it intact, so the
    // word alone must cause the refusal. The first two words change the digit 6, the third sets a
    // bit above the low 16.
    for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(word >> (8 * i));
    EXPECT_FALSE(Decode(block, 1000, nullptr)) << std::hex << word;
  }
  // A header one byte short, then a complete valid header with no code after it.
  EXPECT_FALSE(Decode({0x34, 0x61, 0x00}, 1000, nullptr));
  EXPECT_FALSE(Decode({0x34, 0x61, 0x00, 0x00}, 1000, nullptr));
}

TEST(PpmBlockCoder, DecoderRefusesTruncatedAndExtendedBlocks) {
  const std::vector<uint8_t> in = Notes(800);
  const std::vector<uint8_t> block = Encode(in, 5, 20);
  // Tries each proper prefix, from the empty block to the one lacking just its last flush byte.
  for (size_t n = 0; n < block.size(); ++n) {
    const std::vector<uint8_t> cut(block.begin(), block.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_FALSE(Decode(cut, in.size(), nullptr)) << "length " << n;
  }
  // One byte after the flush is enough for refusal, whatever its value: a block must be passed
  // with its exact length.
  for (uint8_t extra : {uint8_t{0}, uint8_t{0xFF}}) {
    std::vector<uint8_t> longer = block;
    longer.push_back(extra);
    EXPECT_FALSE(Decode(longer, in.size(), nullptr));
  }
}

// Damage may go unnoticed only if the output is still right. The loop starts at 4 to spare the
// header and flips the lowest and highest bit of each byte; the 1000 spare bytes let a longer
// wrong output show up instead of being refused for lack of room.
TEST(PpmBlockCoder, DecoderRefusesOrIgnoresEveryFlippedBit) {
  const std::vector<uint8_t> in = Notes(600);
  const std::vector<uint8_t> block = Encode(in, 5, 20);
  int refused = 0;
  for (size_t i = 4; i < block.size(); ++i) {
    for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}}) {
      std::vector<uint8_t> bad = block;
      bad[i] ^= mask;
      std::vector<uint8_t> back;
      if (Decode(bad, in.size() + 1000, &back)) {
        EXPECT_EQ(back, in) << "byte " << i << " mask " << int{mask};
      } else {
        ++refused;
      }
    }
  }
  // Keeps the test from passing with a decoder that never refuses anything.
  EXPECT_GT(refused, 0);
}

TEST(PpmBlockCoder, DecodesArbitraryBytesWithoutHarm) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    // The length is at least 8, so the four header writes below stay in bounds; seed 1 gives 21
    // bytes.
    std::vector<uint8_t> junk = Random(8 + seed * 13 % 300, seed);
    junk[0] = 0x34;  // a valid header word: the junk reaches the model
    junk[1] = 0x61;
    junk[2] = junk[3] = 0;
    std::vector<uint8_t> back;
    // Success and refusal are both acceptable for junk. Decode sizes `back` by the returned count,
    // so a count above the capacity would show in the next check.
    Decode(junk, 4096, &back);
    EXPECT_LE(back.size(), 4096u);
  }
}

TEST(PpmBlockCoder, CallsOnSeveralThreadsDoNotMeet) {
  const std::vector<uint8_t> text = Notes(30000, 5);
  const std::vector<uint8_t> noise = Random(3000, 6);
  const std::vector<uint8_t> text_block = Encode(text, 5, 20);
  const std::vector<uint8_t> noise_block = Encode(noise, 16, 50);
  // Each thread writes just its own element and the array is read after the joins, so no lock is
  // needed. A std::vector<bool> would pack the flags into shared bytes and make these writes race.
  bool ok[4] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while threads run; the inputs and
    // expected blocks are shared by reference and only read.
    threads.emplace_back([&, t] {
      const auto& in = t % 2 ? noise : text;
      const auto& expected = t % 2 ? noise_block : text_block;
      bool good = true;
      for (int round = 0; round < 3 && good; ++round) {
        std::vector<uint8_t> out(in.size() * 2 + 64);
        // Order and memory must be paired with the inputs as in the two Encode calls above, or the
        // comparison with `expected` fails.
        const size_t n = PPMEncodeBlock(in.data(), in.size(), out.data(), out.size(),
                                        t % 2 ? 16 : 5, t % 2 ? 50 : 20);
        out.resize(n);
        std::vector<uint8_t> back(in.size());
        good = out == expected &&
               PPMDecodeBlock(expected.data(), expected.size(), back.data(), back.size()) ==
                   in.size() &&
               back == in;
      }
      ok[t] = good;
    });
  }
  for (auto& th : threads) th.join();
  for (bool b : ok) EXPECT_TRUE(b);
}

}  // namespace
}  // namespace vl
