// The inflater kept from value to value gives what the one-shot
// decompressor gives, bytes and refusals alike, whatever came before it:
// sound values, and values whose stream or sizes are damaged.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/compression.h"
#include "engine/blob_inflater.h"
#include "engine/blob_value.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;

// One input for both decoders. `expected` is the plain size claimed to them, which in some cases
// is deliberately not the size the stream unpacks to.
struct TStreamCase {
  std::string name;
  Bytes stream;
  int64_t expected;
};

// The seed is fixed, so both tests get the same 33 cases: eight for each of the four sizes, less
// one for size 1, and two that belong to no size.
std::vector<TStreamCase> Cases() {
  std::mt19937 random(7);
  std::vector<TStreamCase> cases;
  for (size_t size : {size_t{1}, size_t{60}, size_t{700}, size_t{70000}}) {
    Bytes plain(size);
    for (auto& b : plain) b = static_cast<uint8_t>('a' + random() % 5);
    Bytes packed;
    EXPECT_TRUE(tvCompressBuffer(plain.data(), plain.size(), packed, kCompressionFastest));
    const auto n = static_cast<int64_t>(size);
    const std::string of = " of " + std::to_string(size);
    cases.push_back({"sound" + of, packed, n});
    cases.push_back({"one byte more expected" + of, packed, n + 1});
    // For a plain size of 1 this would claim 0 bytes, so that size has no such case.
    if (n > 1) cases.push_back({"one byte fewer expected" + of, packed, n - 1});
    cases.push_back({"cut short" + of, Bytes(packed.begin(), packed.end() - 1), n});
    cases.push_back({"only its header" + of, Bytes(packed.begin(), packed.begin() + 2), n});
    Bytes trailing = packed;
    trailing.insert(trailing.end(), {1, 2, 3});
    cases.push_back({"bytes after its end" + of, trailing, n});
    Bytes flipped = packed;
    // Flips a single bit in the middle of the stream. No outcome is written down here; the
    // one-shot decompressor decides whether the result is refused.
    flipped[flipped.size() / 2] ^= 0x40;
    cases.push_back({"a flipped byte" + of, flipped, n});
    cases.push_back({"an impossible size" + of, packed, int64_t{1} << 30});
  }
  cases.push_back({"no stream", Bytes{0x78, 0x01}, 10});
  cases.push_back({"not a stream", Bytes(40, 0xAB), 10});
  return cases;
}

TEST(BLOBInflaterTest, OneInflaterGivesTheOneShotResultValueAfterValue) {
  const std::vector<TStreamCase> cases = Cases();
  TBLOBInflater inflater;
  // Every case, then every case again in reverse: each after both sound
  // and refused ones.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < cases.size(); ++k) {
      // With 33 cases, k = 0 picks case 32 in the second pass and k = 32 picks case 0, so the last
      // case runs twice in a row.
      const TStreamCase& c = cases[pass == 0 ? k : cases.size() - 1 - k];
      SCOPED_TRACE(c.name);
      Bytes one_shot;
      const bool expected_ok = tvDecompressBuffer(c.stream.data(), c.stream.size(), one_shot,
                                                  c.expected, kCompressionFastest);
      const auto size = static_cast<size_t>(c.expected);
      Bytes out;
      // Asked before `out` is sized, so a claim it turns down, such as 1 << 30 bytes, is never
      // allocated. Turning it down counts as a refusal and must agree with the one-shot result.
      bool ok = TBLOBInflater::CanHold(c.stream.size(), size);
      if (ok) {
        // The buffer has one byte more than the size passed to `Inflate`. It is cut back to `size`
        // on success, so the comparison below covers exactly the plain bytes, and emptied on
        // refusal.
        out.resize(size + 1);
        ok = inflater.Inflate(c.stream.data(), c.stream.size(), out.data(), size);
        out.resize(ok ? size : 0);
      }
      EXPECT_EQ(ok, expected_ok);
      if (ok && expected_ok) {
        EXPECT_EQ(out, one_shot);
      }
    }
  }
}

TEST(BLOBInflaterTest, ValueDecodingWithTheKeptInflaterMatchesTheOneShotPath) {
  TBLOBReadBuffers buffers;
  for (const TStreamCase& c : Cases()) {
    // Leaves out only the cases claiming 1 << 30 bytes; the largest claim that remains is 70001.
    if (c.expected > 100000) continue;
    SCOPED_TRACE(c.name);
    TBLOBHeader row;
    row.StoredSize = static_cast<int32_t>(c.stream.size());
    row.PlainSize = static_cast<int32_t>(c.expected);
    // The CRC text of what the one-shot path gives, so that a sound value
    // passes its check.
    Bytes one_shot;
    if (tvDecompressBuffer(c.stream.data(), c.stream.size(), one_shot, c.expected, 1)) {
      TBLOBHeader made;
      // Encoded into a separate header because only the CRC text is wanted: `row` must keep the
      // sizes of the case, damaged or not.
      EncodeBLOBValue(one_shot, false, 0, nullptr, 512, made);
      row.CrcText = made.CrcText;
    }
    Bytes stored = c.stream, plain;
    // Either string stays empty when its decode does not throw, so comparing them checks both that
    // the paths refuse the same values and that they give the same message.
    std::string without, with;
    try {
      DecodeBLOBValue(stored, row, 1, 4.5, nullptr, plain);
    } catch (const Exception& e) {
      without = e.what();
    }
    Bytes& kept = buffers.Stored(c.stream.size());
    std::copy(c.stream.begin(), c.stream.end(), kept.begin());
    try {
      DecodeBLOBValue(kept, row, 1, 4.5, nullptr, buffers.plain, &buffers.inflater);
    } catch (const Exception& e) {
      with = e.what();
    }
    EXPECT_EQ(with, without);
    // Compared after refusals too: both paths must leave the same bytes behind when they throw.
    EXPECT_EQ(buffers.plain, plain);
    buffers.Wipe();
  }
}

}  // namespace
}  // namespace vl
