/*
 * Checks the range coder on its own, without a model: random intervals go through PpmRangeEncoder,
 * and PpmRangeDecoder must find each of them again in the same order. For each step the decoder
 * first asks for a threshold on the step's scale and then removes the interval with Decode, so
 * both sides have to agree on start, size and total. The remaining tests cover the four flush
 * bytes, by which the decoder recognises the exact end, and the behaviour when either buffer is
 * too short.
 */
#include "base/ppmd_range_coder.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

// The interval [start, start + size) on a scale of `total`, or of 16384 for a shift-coded step.
struct Step {
  uint32_t start, size, total;  // total 0: a shift-coded step of 14 bits
};

std::vector<Step> RandomSteps(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Step> steps;
  for (size_t i = 0; i < n; ++i) {
    if (rng() % 3 == 0) {
      const uint32_t start = static_cast<uint32_t>(rng() % 16383);
      // The size is at least 1 and the interval ends at 16384 or below: start 16382 leaves a size
      // of 1 or 2. Empty or overlong intervals would not be valid input for the coder.
      steps.push_back({start, static_cast<uint32_t>(1 + rng() % (16384 - start)), 0});
    } else {
      // Skewed totals and sizes, down to one count in 2^15.
      const auto total = static_cast<uint32_t>(1 + rng() % (rng() % 2 ? 300 : 32768));
      const auto start = static_cast<uint32_t>(rng() % total);
      steps.push_back({start, static_cast<uint32_t>(1 + rng() % (total - start)), total});
    }
  }
  return steps;
}

std::vector<uint8_t> EncodeSteps(const std::vector<Step>& steps) {
  // The narrowest step, 1 in 32768, carries 15 bits, so 4 bytes a step leave a margin; ok() is
  // read after Flush because the flush writes too.
  std::vector<uint8_t> out(steps.size() * 4 + 16);
  PpmRangeEncoder enc(out.data(), out.size());
  for (const Step& s : steps) {
    if (s.total == 0) {
      enc.EncodeShift(s.start, s.size, 14);
    } else {
      enc.Encode(s.start, s.size, s.total);
    }
  }
  enc.Flush();
  EXPECT_TRUE(enc.ok());
  out.resize(enc.size());
  return out;
}

TEST(PpmRangeCoder, DecoderFindsEveryIntervalAndEndsExactly) {
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    const std::vector<Step> steps = RandomSteps(3000, seed);
    const std::vector<uint8_t> code = EncodeSteps(steps);
    PpmRangeDecoder dec(code.data(), code.size());
    for (const Step& s : steps) {
      const uint32_t count =
          s.total == 0 ? dec.GetThresholdShift(14) : dec.GetThreshold(s.total);
      // Any count inside the interval is right, not just its start. A miss ends the test, since
      // the steps after it would decode from a wrong state.
      ASSERT_GE(count, s.start);
      ASSERT_LT(count, s.start + s.size);
      dec.Decode(s.start, s.size);
    }
    EXPECT_TRUE(dec.AtEnd());
    EXPECT_EQ(dec.consumed(), code.size());
  }
}

TEST(PpmRangeCoder, FlushWritesLowAndTheDecoderChecksIt) {
  uint8_t out[8];
  PpmRangeEncoder enc(out, sizeof out);
  enc.Flush();  // nothing coded: low is 0
  ASSERT_EQ(enc.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0));
  PpmRangeDecoder clean(out, 4);
  EXPECT_TRUE(clean.AtEnd());
  out[3] = 1;  // a code inside the interval, but not what the flush wrote
  PpmRangeDecoder changed(out, 4);
  EXPECT_FALSE(changed.AtEnd());
  PpmRangeDecoder longer(out, 5);
  EXPECT_FALSE(longer.AtEnd());
}

TEST(PpmRangeCoder, EncoderStopsAtCapacityAndDecoderAtTheInputEnd) {
  const std::vector<Step> steps = RandomSteps(500, 9);
  const std::vector<uint8_t> code = EncodeSteps(steps);
  // The encoder is told half the code size; the 8 bytes of 0xEE behind that must survive.
  std::vector<uint8_t> small(code.size() / 2 + 8, 0xEE);
  PpmRangeEncoder enc(small.data(), code.size() / 2);
  for (const Step& s : steps) {
    if (s.total == 0) {
      enc.EncodeShift(s.start, s.size, 14);
    } else {
      enc.Encode(s.start, s.size, s.total);
    }
  }
  enc.Flush();
  EXPECT_FALSE(enc.ok());
  // Output stops exactly at the capacity, and the size does not go on counting the bytes that were
  // dropped.
  EXPECT_EQ(enc.size(), code.size() / 2);
  for (size_t i = code.size() / 2; i < small.size(); ++i) EXPECT_EQ(small[i], 0xEE);

  PpmRangeDecoder dec(code.data(), code.size() / 2);
  for (const Step& s : steps) {
    if (!dec.ok()) break;
    const uint32_t count =
        s.total == 0 ? dec.GetThresholdShift(14) : dec.GetThreshold(s.total);
    // With half the code gone the count may fall outside the scale; the loop then stops, and ok()
    // must already be false.
    if (count >= (s.total == 0 ? 16384u : s.total)) break;
    dec.Decode(s.start, s.size);
  }
  EXPECT_FALSE(dec.ok());
  EXPECT_FALSE(dec.AtEnd());
  EXPECT_LE(dec.consumed(), code.size() / 2);
}

}  // namespace
}  // namespace vl
