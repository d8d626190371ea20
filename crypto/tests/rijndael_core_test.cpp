/*
 * Checks Rijndael key expansion and the block and chained-buffer functions of the kernels. Each
 * available kernel must produce known ciphertexts and then turn its own output back into the
 * plaintext. The expansion is also tested alone, for its round keys, its padding of short keys and
 * the sizes it refuses. Where the processor has AES instructions, the fast kernel is compared with
 * the portable one on random input. Kernel functions take a RijndaelSchedule, so ExpandRijndaelKey
 * has to fill it before they are called.
 */
#include "crypto/rijndael_core.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/exception.h"

namespace vl {
namespace {

// Reads two digits per byte, so "0011" gives 0x00 0x11. An odd last digit is dropped, and a pair
// without hex digits makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

std::vector<uint8_t> CountingBytes(int n) {
  std::vector<uint8_t> out(n);
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i);
  return out;
}

// A null AES-NI pointer means the processor lacks the instructions, so it is left out here and the
// parameterized test can dereference its parameter unchecked.
std::vector<const RijndaelKernel*> AvailableKernels() {
  std::vector<const RijndaelKernel*> kernels = {&PortableRijndaelKernel()};
  if (AesNiRijndaelKernel() != nullptr) kernels.push_back(AesNiRijndaelKernel());
  return kernels;
}

class RijndaelKernelTest : public testing::TestWithParam<const RijndaelKernel*> {};

// Known answers with the plaintext 00112233445566778899aabbccddeeff and the
// key bytes 0, 1, 2, ... of the given size. The 16- and 24-byte results are
// those published with the standard (FIPS-197 appendices C.1 and C.2); a
// 32-byte key takes this cipher's own schedule, whose result differs from
// the standard's 8ea2b7ca516745bfeafc49904b496089.
struct KnownAnswer {
  int key_size;
  // Follows from the key size as size / 4 + 6, so 24 bytes give 12.
  int rounds;
  const char* ciphertext;
};

constexpr KnownAnswer kKnownAnswers[] = {
    {16, 10, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {24, 12, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {32, 14, "7db8ca4ebc1555cd9b4e8c321b572299"},
};

TEST_P(RijndaelKernelTest, BlockFunctionsGiveKnownAnswersAndInvert) {
  const RijndaelKernel& kernel = *GetParam();
  for (const KnownAnswer& known : kKnownAnswers) {
    SCOPED_TRACE(known.key_size);
    const std::vector<uint8_t> key = CountingBytes(known.key_size);
    RijndaelSchedule schedule;
    ExpandRijndaelKey(key.data(), known.key_size, schedule);
    EXPECT_EQ(schedule.rounds, known.rounds);

    std::vector<uint8_t> block = FromHex("00112233445566778899aabbccddeeff");
    kernel.encipher_block(schedule, block.data());
    EXPECT_EQ(ToHex(block.data(), 16), known.ciphertext);
    kernel.decipher_block(schedule, block.data());
    EXPECT_EQ(ToHex(block.data(), 16), "00112233445566778899aabbccddeeff");
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, RijndaelKernelTest, testing::ValuesIn(AvailableKernels()),
                         [](const testing::TestParamInfo<const RijndaelKernel*>& info) {
                           // GoogleTest needs unique names here. Every kernel not named "portable"
                           // becomes AesNi, so a third kernel would need a branch of its own.
                           return std::string(info.param->name) == "portable" ? "Portable"
                                                                              : "AesNi";
                         });

TEST(RijndaelScheduleTest, ThirtyTwoByteScheduleLeavesTheStandardFromRoundKeyThree) {
  const std::vector<uint8_t> key = CountingBytes(32);
  RijndaelSchedule schedule;
  ExpandRijndaelKey(key.data(), 32, schedule);
  // Round keys of the standard 256-bit schedule for this key (FIPS-197 C.3).
  EXPECT_EQ(ToHex(schedule.enc[0], 16), "000102030405060708090a0b0c0d0e0f");
  EXPECT_EQ(ToHex(schedule.enc[1], 16), "101112131415161718191a1b1c1d1e1f");
  EXPECT_EQ(ToHex(schedule.enc[2], 16), "a573c29fa176c498a97fce93a572c09c");
  // Only the departure is checked here. The values themselves are covered by the 32-byte known
  // answer, whose ciphertext depends on all 15 round keys.
  EXPECT_NE(ToHex(schedule.enc[3], 16), "1651a8cd0244beda1a5da4c10640bade");
  // The decryption keys are the encryption keys reversed, the inner ones
  // through InvMixColumns.
  EXPECT_EQ(0, std::memcmp(schedule.dec[0], schedule.enc[14], 16));
  EXPECT_EQ(0, std::memcmp(schedule.dec[14], schedule.enc[0], 16));
  EXPECT_NE(0, std::memcmp(schedule.dec[1], schedule.enc[13], 16));
}

TEST(RijndaelScheduleTest, ShortKeysArePaddedWithZeros) {
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  const uint8_t padded[16] = {1, 2, 3, 4, 5};
  RijndaelSchedule a, b;
  ExpandRijndaelKey(five, 5, a);
  ExpandRijndaelKey(padded, 16, b);
  // Compares the whole objects, so round keys beyond the eleven that ten rounds use must come out
  // equal too.
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));

  // Null is accepted with size 0. Reusing a, which holds the previous key, shows that its first
  // round key is overwritten.
  ExpandRijndaelKey(nullptr, 0, a);
  EXPECT_EQ(a.rounds, 10);
  EXPECT_EQ(ToHex(a.enc[0], 16), std::string(32, '0'));
}

// The expansion throws for sizes outside 0 to 32, whereas TCipher_Rijndael::SetKey clamps them.
// Null is refused here because the size is not 0.
TEST(RijndaelScheduleTest, RejectsSizesOutsideTheKeyRange) {
  const uint8_t key[33] = {};
  RijndaelSchedule schedule;
  EXPECT_THROW(ExpandRijndaelKey(key, 33, schedule), EInternalError);
  EXPECT_THROW(ExpandRijndaelKey(key, -1, schedule), EInternalError);
  EXPECT_THROW(ExpandRijndaelKey(nullptr, 16, schedule), EInternalError);
}

// The AES-instruction kernel must be a drop-in for the portable one: same
// ciphertext, same plaintext, same chain value left behind, for random keys
// of every size and for runs that cover the deciphering groups and their
// remainders, in place and out of place.
TEST(RijndaelKernelAgreementTest, AesNiMatchesPortableOnRandomKeysAndBuffers) {
  const RijndaelKernel* fast = AesNiRijndaelKernel();
  if (fast == nullptr) GTEST_SKIP() << "processor has no AES instructions";
  const RijndaelKernel& slow = PortableRijndaelKernel();

  // The fixed seed makes a failing round repeatable. All random values come from this one
  // generator, so an added or removed draw changes the input of the rounds after it.
  std::mt19937 random(20240611);
  auto bytes = [&](size_t n) {
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(random());
    return out;
  };

  for (int round = 0; round < 200; ++round) {
    const int key_size = static_cast<int>(random() % 33);
    const size_t blocks = random() % 41;
    const bool in_place = (round % 2) == 0;
    SCOPED_TRACE("key " + std::to_string(key_size) + ", blocks " + std::to_string(blocks));

    const std::vector<uint8_t> key = bytes(key_size);
    RijndaelSchedule schedule;
    ExpandRijndaelKey(key.data(), key_size, schedule);
    const std::vector<uint8_t> start_chain = bytes(16);
    const std::vector<uint8_t> plain = bytes(blocks * 16);

    // Works on a copy of the input, so the caller's vector stays intact when source and
    // destination are the same. The chain is passed by reference because its final value is
    // compared afterwards.
    auto run = [&](auto fn, const std::vector<uint8_t>& input, std::vector<uint8_t>& chain) {
      std::vector<uint8_t> out = input;
      if (in_place) {
        fn(schedule, chain.data(), out.data(), out.data(), blocks);
      } else {
        fn(schedule, chain.data(), input.data(), out.data(), blocks);
      }
      return out;
    };

    std::vector<uint8_t> slow_chain = start_chain, fast_chain = start_chain;
    const std::vector<uint8_t> cipher = run(slow.encode_blocks, plain, slow_chain);
    EXPECT_EQ(run(fast->encode_blocks, plain, fast_chain), cipher);
    EXPECT_EQ(fast_chain, slow_chain);

    // Each run advances its chain, so decoding restarts from fresh copies of start_chain;
    // continuing from slow_chain would not give back the plaintext.
    std::vector<uint8_t> slow_back = start_chain, fast_back = start_chain;
    EXPECT_EQ(run(slow.decode_blocks, cipher, slow_back), plain);
    EXPECT_EQ(run(fast->decode_blocks, cipher, fast_back), plain);
    EXPECT_EQ(fast_back, slow_back);
    // Deciphering ends on the same chain value as enciphering did.
    EXPECT_EQ(slow_back, slow_chain);

    std::vector<uint8_t> a = bytes(16), b = a;
    slow.encipher_block(schedule, a.data());
    fast->encipher_block(schedule, b.data());
    EXPECT_EQ(a, b);
    slow.decipher_block(schedule, a.data());
    fast->decipher_block(schedule, b.data());
    EXPECT_EQ(a, b);
  }
}

TEST(RijndaelKernelAgreementTest, SelectedKernelIsTheFastestAvailable) {
  const RijndaelKernel* fast = AesNiRijndaelKernel();
  // Compares addresses, so the selection must return the very object the accessors return, not an
  // equal copy.
  EXPECT_EQ(&SelectedRijndaelKernel(), fast != nullptr ? fast : &PortableRijndaelKernel());
}

}  // namespace
}  // namespace vl
