/*
 * Tests the seeded generators TRandom and TRandom_LFSR together with the key and seed helpers
 * FillRandomKey and RandomSeedString. For the seeded ones the central rule is repeatability: the
 * same seed, or a restored state text, must give the same bytes, so most tests compare the draws
 * of two generators in step. State texts are also edited and re-signed to show that a refused load
 * leaves the generator unchanged. The helpers have no seed to repeat, so their tests look at
 * differences, filling and excluded bytes.
 */
#include "crypto/random.h"
#include "crypto/random_key.h"
#include "crypto/random_lfsr.h"

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "crypto/crc.h"
#include "crypto/string_format.h"

namespace vl {
namespace {

// Each call moves the generator on, so two generators compare equal only if they have made the
// same draws in the same order.
std::string Draw(TRandom& random, size_t n) {
  std::string out(n, '\0');
  random.FillBuffer(out.data(), n);
  return out;
}

// Catches ERandom only; another exception type escapes and fails the test. The fallback text makes
// a missing exception show up as a mismatch.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ERandom& e) {
    return e.Message();
  }
  return "(no exception)";
}

constexpr char kInvalid[] = "Invalid Random Data detected.";

// Xors every byte with 0x5A for any action: a self-inverse protection.
class XorProtection : public TProtection {
 public:
  // The action is ignored on purpose: the same xor then undoes itself whichever action codes the
  // state on saving and on loading.
  void ProcessChunk(void* buffer, size_t size, TPAction action) override {
    TProtection::ProcessChunk(buffer, size, action);
    auto* p = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < size; ++i) p[i] ^= 0x5A;
  }
};

TEST(RandomLfsrTest, RegisterSizeTakesLargestRowNotAbove) {
  // Pairs of requested and resulting bits. 127 gives 120, the largest row not above it, and
  // anything over 2032 gives 2032. Requests below 32, negative ones included, have no row beneath
  // them and give 128.
  const std::pair<int, int> cases[] = {
      {0, 128},   {-5, 128},  {1, 128},   {31, 128},   {32, 32},     {33, 32},
      {127, 120}, {128, 128}, {129, 128}, {303, 216},  {304, 304},   {2031, 1232},
      {2032, 2032}, {5000, 2032}, {INT_MAX, 2032}};
  for (const auto& [requested, bits] : cases) {
    TRandom_LFSR random("seed", requested);
    EXPECT_EQ(random.RegisterSize(), bits) << requested;
  }
  // The base generator is always 32 bits.
  TRandom base("seed", 2032);
  EXPECT_EQ(base.RegisterSize(), 32);
}

TEST(RandomLfsrTest, SameSeedSameOutputOtherSeedOtherOutput) {
  TRandom_LFSR a("seed text", 2032);
  TRandom_LFSR b("seed text", 2032);
  TRandom_LFSR c("seed texT", 2032);
  const std::string out = Draw(a, 600);
  EXPECT_EQ(out, Draw(b, 600));
  EXPECT_NE(out, Draw(c, 600));
  // Output of a 254-byte register does not repeat after one turn.
  EXPECT_NE(out.substr(0, 254), out.substr(254, 254));
  EXPECT_EQ(a.Count(), 600u);
  TRandom base_a("seed", 32);
  TRandom base_b("seed", 32);
  EXPECT_EQ(Draw(base_a, 40), Draw(base_b, 40));
}

TEST(RandomLfsrTest, OutputFillsTheBufferFromItsEnd) {
  TRandom_LFSR whole("seed", 128);
  TRandom_LFSR parts("seed", 128);
  const std::string eight = Draw(whole, 8);
  // The first 4 bytes produced land at indexes 4 to 7 of the 8-byte draw and the next 4 at 0 to 3.
  // Splitting a draw therefore changes the order of the pieces, and joining them front to back
  // does not give the single draw.
  const std::string first = Draw(parts, 4);
  const std::string second = Draw(parts, 4);
  EXPECT_EQ(eight.substr(4), first);
  EXPECT_EQ(eight.substr(0, 4), second);
}

TEST(RandomLfsrTest, ReseedWithSameDataRestartsTheSequence) {
  TRandom_LFSR random("seed", 2032);
  const std::string first = Draw(random, 100);
  random.Reseed("seed", 4);
  EXPECT_EQ(Draw(random, 100), first);
  // Null data of size 0 is a valid reseed and equals construction from an empty seed text.
  random.Reseed(nullptr, 0);
  TRandom_LFSR unseeded("", 2032);  // an empty seed text seeds with nothing
  EXPECT_EQ(Draw(random, 100), Draw(unseeded, 100));
}

TEST(RandomTest, RandomIntStaysInRange) {
  TRandom_LFSR lfsr("range", 2032);
  TRandom base("range", 32);
  for (TRandom* random : {static_cast<TRandom*>(&lfsr), &base}) {
    bool negative = false;
    for (int i = 0; i < 500; ++i) {
      // The bound is inclusive: 10 allows 0 to 10, and a negative bound, -10, allows both signs
      // from -10 to 10.
      const int32_t up = random->RandomInt(10);
      EXPECT_TRUE(up >= 0 && up <= 10) << up;
      const int32_t both = random->RandomInt(-10);
      EXPECT_TRUE(both >= -10 && both <= 10) << both;
      negative |= both < 0;
      // Here the bound plus one is 2^31, which no longer fits a signed 32-bit value; the result
      // must still not be negative.
      EXPECT_GE(random->RandomInt(INT_MAX), 0);
      const int32_t wide = random->RandomInt(INT_MIN);  // |range| + 1 overflows 32 bits
      (void)wide;
    }
    // Without this flag a generator that never went below zero would pass the range checks for
    // -10.
    EXPECT_TRUE(negative);
  }
  // Each draw counts 4 bytes, and 4 more.
  TRandom_LFSR counted("count", 2032);
  counted.RandomInt(5);
  EXPECT_EQ(counted.Count(), 8u);
}

TEST(RandomTest, StateTextRestoresTheSequence) {
  TRandom_LFSR lfsr("state", 2032);
  Draw(lfsr, 77);
  // The state is taken before the reference draw, so the restored generator has to continue with
  // exactly those bytes.
  const std::string state = lfsr.GetStateText();
  const std::string next = Draw(lfsr, 300);
  // Seed and size differ from the source, so the register size, the count of 77 and the sequence
  // can only come from the text.
  TRandom_LFSR restored("other", 64);
  restored.SetStateText(state);
  EXPECT_EQ(restored.RegisterSize(), 2032);
  EXPECT_EQ(restored.Count(), 77u);
  EXPECT_EQ(Draw(restored, 300), next);

  TRandom base("state", 32);
  Draw(base, 5);
  const std::string base_state = base.GetStateText();
  const std::string base_next = Draw(base, 50);
  TRandom base_restored;
  base_restored.SetStateText(base_state);
  EXPECT_EQ(Draw(base_restored, 50), base_next);
  // A base state is no LFSR state, and the reverse.
  EXPECT_EQ(MessageOf([&] { restored.SetStateText(base_state); }), kInvalid);
  EXPECT_EQ(MessageOf([&] { base_restored.SetStateText(state); }), kInvalid);
}

TEST(RandomTest, ProtectedStateText) {
  auto protection = std::make_shared<XorProtection>();
  TRandom_LFSR saver("protected", 2032, false, protection);
  const std::string state = saver.GetStateText();
  const std::string next = Draw(saver, 64);

  TRandom_LFSR plain("x", 2032);
  // The text records that it was protected, so a generator without a protection reports that
  // instead of calling the data invalid.
  EXPECT_EQ(MessageOf([&] { plain.SetStateText(state); }), "Random Data are protected.");
  TRandom_LFSR loader("x", 2032, false, protection);
  loader.SetStateText(state);
  EXPECT_EQ(Draw(loader, 64), next);
}

// Rebuilds a state text after `change` edited the decoded stream, with the
// CRC fixed, so that only the field checks can catch the change.
std::string Tamper(const std::string& text, const std::function<void(std::string&)>& change) {
  std::string stream = DecodeFromFormat(text, fmtMIME64);
  change(stream);
  // A stream shorter than 4 bytes has no room for the trailer, and the unsigned subtraction below
  // would wrap.
  if (stream.size() >= 4) {
    const size_t crc_at = stream.size() - 4;
    // The CRC covers everything before the last 4 bytes, noise included. It starts at 0xFFFF, is
    // inverted and cut to 16 bits, then goes low byte first ahead of the 2-byte flag, which it
    // does not cover.
    const uint16_t crc = static_cast<uint16_t>(~CRC16(0xFFFF, stream.data(), crc_at));
    stream[crc_at] = static_cast<char>(crc & 0xFF);
    stream[crc_at + 1] = static_cast<char>(crc >> 8);
  }
  return EncodeToFormat(stream, fmtMIME64);
}

// Writes the value low byte first, as the stream holds it: 254 becomes FE 00 00 00.
void PutAt(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(RandomTest, DamagedStateTextIsRefusedAndChangesNothing) {
  TRandom_LFSR source("damaged", 2032);
  const std::string good = source.GetStateText();
  // Offsets in the decoded stream: 2 bytes of noise, then the body.
  const size_t size_at = 2, position_at = 2 + 268, last_at = 2 + 272;
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  std::string flipped = good;
  // Picks another letter if the character is already 'A', so the text is sure to change.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  // The flag is the last two bytes, low byte first: a high byte of 1 gives the accepted range 256
  // to 511, and a low byte of 1 marks protection. Position 254 is the first one outside a 2032-bit
  // register, whose 254 bytes have indexes 0 to 253.
  const Case cases[] = {
      {"one character changed", flipped, kInvalid},
      {"empty", "", kInvalid},
      {"cut short", good.substr(0, good.size() / 2), kInvalid},
      {"garbage", "not a state at all", kInvalid},
      {"flag below 256", Tamper(good, [](std::string& s) { s[s.size() - 1] = 0; }), kInvalid},
      {"flag above 511", Tamper(good, [](std::string& s) { s[s.size() - 1] = 2; }), kInvalid},
      {"protected flag", Tamper(good, [](std::string& s) { s[s.size() - 2] = 1; }),
       "Random Data are protected."},
      {"position past the register",
       Tamper(good, [&](std::string& s) { PutAt(s, position_at, 254); }), kInvalid},
      {"position far out", Tamper(good, [&](std::string& s) { PutAt(s, position_at, 0x7FFFFFFF); }),
       kInvalid},
      {"size not a row", Tamper(good, [&](std::string& s) { PutAt(s, size_at, 100); }), kInvalid},
      {"size too big", Tamper(good, [&](std::string& s) { PutAt(s, size_at, 4096); }), kInvalid},
      {"last index apart from size",
       Tamper(good, [&](std::string& s) { PutAt(s, last_at, 255); }), kInvalid},
      {"extra byte", Tamper(good, [](std::string& s) { s.insert(5, 1, 'x'); }), kInvalid},
  };
  for (const Case& c : cases) {
    TRandom_LFSR target("target", 128);
    // The twin never sees the bad text. Equal draws afterwards prove that a refused load altered
    // neither the register nor the position.
    TRandom_LFSR twin("target", 128);
    EXPECT_EQ(MessageOf([&] { target.SetStateText(c.text); }), c.message) << c.what;
    EXPECT_EQ(target.RegisterSize(), 128) << c.what;
    EXPECT_EQ(Draw(target, 32), Draw(twin, 32)) << c.what;
  }
  // The tampering itself keeps a sound text loadable.
  TRandom_LFSR target("target", 128);
  target.SetStateText(Tamper(good, [](std::string&) {}));
  EXPECT_EQ(target.RegisterSize(), 2032);
}

// As a coder the generator xors a key stream restarted from the seed text
// at the start of each buffer, so coding twice gives the data back.
TEST(RandomTest, CodesBuffersAsAStream) {
  TRandom_LFSR coder("stream key", 2032);
  std::string data(5000, 'q');  // more than one 4096-byte chunk
  const std::string original = data;
  coder.ProcessBuffer(data.data(), data.size(), paEncode);
  EXPECT_NE(data, original);
  coder.ProcessBuffer(data.data(), data.size(), paDecode);
  EXPECT_EQ(data, original);
  // With paCalc the buffer must come back untouched, unlike with the other two actions.
  coder.ProcessBuffer(data.data(), data.size(), paCalc);
  EXPECT_EQ(data, original);
}

TEST(RandomKeyTest, FillRandomKey) {
  uint8_t a[32] = {};
  uint8_t b[32] = {};
  FillRandomKey(a, sizeof(a));
  FillRandomKey(b, sizeof(b));
  // Two independent 32-byte keys agree with a chance of 2^-256, so equality means that the buffers
  // were not really filled.
  EXPECT_NE(std::memcmp(a, b, 32), 0);
  std::string big(1 << 20, '\0');
  FillRandomKey(big.data(), big.size());
  // Searches only the last 64 bytes, which a fill that stopped early would leave at zero.
  EXPECT_NE(big.find_first_not_of('\0', big.size() - 64), std::string::npos)
      << "the end of a large request is filled too";
  FillRandomKey(nullptr, 0);
}

TEST(RandomKeyTest, RandomSeedStringHasNoZeroBytes) {
  const std::string seed = RandomSeedString(5000);
  ASSERT_EQ(seed.size(), 5000u);
  EXPECT_EQ(seed.find('\0'), std::string::npos);
  std::set<char> seen(seed.begin(), seed.end());
  // 255 byte values are possible without zero; 5000 evenly spread draws would show nearly all of
  // them, so 200 leaves ample room.
  EXPECT_GT(seen.size(), 200u);
  EXPECT_EQ(RandomSeedString(0), "");
}

}  // namespace
}  // namespace vl
