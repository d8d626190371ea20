#include "crypto/crc.h"
#include "crypto/crc32.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

constexpr char kCheck[] = "123456789";

// The usual check values of the two CRCs over the ASCII digits 1 to 9.
TEST(CrcTest, CheckValues) {
  EXPECT_EQ(~CRC32(0xFFFFFFFFu, kCheck, 9), 0xCBF43926u);
  EXPECT_EQ(CRC16(0, kCheck, 9), 0xBB3Du);
}

TEST(CrcTest, Crc16KeepsHighBitsOfStart) {
  EXPECT_EQ(CRC16(0xABCD0000u, kCheck, 9), 0xABCDBB3Du);
  // Only the low 16 bits of the start take part.
  EXPECT_EQ(CRC16(0x12340000u | 0x5678u, kCheck, 9) & 0xFFFFu, CRC16(0x5678u, kCheck, 9));
}

TEST(CrcTest, EmptyOrNullDataReturnsStart) {
  EXPECT_EQ(CRC16(0x1234u, kCheck, 0), 0x1234u);
  EXPECT_EQ(CRC16(0xFFFF1234u, nullptr, 5), 0xFFFF1234u);
  EXPECT_EQ(CRC32(0xDEADBEEFu, kCheck, 0), 0xDEADBEEFu);
  EXPECT_EQ(CRC32(0xDEADBEEFu, nullptr, 5), 0xDEADBEEFu);
}

// Long runs take a word-wise path: every length and start gives what the
// bit-by-bit definition gives.
TEST(CrcTest, Crc32OfLongRunsMatchesTheBitwiseDefinition) {
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  auto bitwise = [](uint32_t crc, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      crc ^= p[i];
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
  };
  for (const size_t length : {size_t{63}, size_t{64}, size_t{65}, size_t{4064}, size_t{4999}}) {
    for (const uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
      EXPECT_EQ(CRC32(start, data.data() + 1, length), bitwise(start, data.data() + 1, length))
          << length << " from " << start;
    }
  }
}

TEST(CrcTest, RunningValueContinuesAcrossCalls) {
  const uint32_t split32 = CRC32(CRC32(0xFFFFFFFFu, kCheck, 4), kCheck + 4, 5);
  EXPECT_EQ(split32, CRC32(0xFFFFFFFFu, kCheck, 9));
  const uint32_t split16 = CRC16(CRC16(0, kCheck, 2), kCheck + 2, 7);
  EXPECT_EQ(split16, 0xBB3Du);
}

TEST(Crc32HashTest, DigestIsLittleEndianStandardCrc) {
  THash_CRC32 hash;
  hash.Update("abc", 3);
  hash.Finish();
  EXPECT_EQ(hash.Value(), 0x352441C2u);
  const uint8_t expected[4] = {0xC2, 0x41, 0x24, 0x35};
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(hash.Digest()), 4),
            std::string(reinterpret_cast<const char*>(expected), 4));

  hash.Reset();
  hash.Update(kCheck, 5);
  hash.Update(kCheck + 5, 4);
  hash.Finish();
  EXPECT_EQ(hash.Value(), 0xCBF43926u);
}

// The CRC text stored with records and BLOBs.
TEST(Crc32HashTest, CrcText) {
  EXPECT_EQ(CrcText("abc", 3), "wkEkNQ==");
  EXPECT_EQ(CrcText(kCheck, 9), "Jjn0yw==");
  // Empty data still has a CRC (0): its text is 8 characters too.
  EXPECT_EQ(CrcText("", 0), "AAAAAA==");
  EXPECT_EQ(THash::DigestBuffer(HashClassOf<THash_CRC32>, "abc", 3, nullptr, fmtDefault),
            THash::DigestText(HashClassOf<THash_CRC32>, "abc", nullptr, fmtMIME64));
  EXPECT_EQ(THash::DigestText(HashClassOf<THash_CRC32>, "abc", nullptr, fmtHEX), "C2412435");
}

// The record check's own encoding gives the stored text for every length
// (short runs byte-wise, long ones word-wise) and every value of the last
// digest byte.
TEST(Crc32HashTest, CrcTextCharsIsTheCrcText) {
  std::vector<unsigned char> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  for (size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{63}, size_t{64}, size_t{65},
                      size_t{300}}) {
    for (unsigned char first = 0; first < 64; ++first) {
      bytes[0] = first;
      char chars[kCrcTextLength];
      CrcTextChars(bytes.data(), size, chars);
      ASSERT_EQ(std::string(chars, kCrcTextLength), CrcText(bytes.data(), size)) << size;
    }
  }
}

}  // namespace
}  // namespace vl
