/*
 * Pins down CalcChecksum and CheckChecksum for the xor type, the CRC16 type and type values
 * outside those two. Xor results are compared with a plain loop that builds each little-endian
 * word from single bytes, so the result may not depend on alignment, stride or tail handling.
 * CheckChecksum is given both a matching and a slightly wrong value.
 */
#include "crypto/checksum.h"

#include <gtest/gtest.h>

#include <vector>

namespace vl {
namespace {

TEST(ChecksumTest, XorOfLittleEndianWords) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x40, 0xFF, 0xFF, 0xFF};
  // Whole words only: the 3 trailing bytes do not count.
  EXPECT_EQ(CalcChecksum(data, sizeof(data), kChecksumXor), 0x04030201u ^ 0x40302010u);
  EXPECT_EQ(CalcChecksum(data, 3, kChecksumXor), 0u);
  // By column: 01^10 = 11, 02^20 = 22, 03^30 = 33, 04^40 = 44, and the lowest byte comes first.
  EXPECT_TRUE(CheckChecksum(data, sizeof(data), kChecksumXor, 0x44332211u));
  EXPECT_FALSE(CheckChecksum(data, sizeof(data), kChecksumXor, 0x44332212u));
}

TEST(ChecksumTest, XorOfEveryLengthMatchesWordByWord) {
  // Lengths around the 8- and 32-byte strides, odd word counts, tails, and
  // a page's data area.
  std::vector<uint8_t> data(4064);
  // The odd factor 131 makes the bytes repeat only after 256 positions, and no word is zero, so a
  // skipped word changes the xor.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
  std::vector<size_t> sizes(100);
  for (size_t i = 0; i < sizes.size(); ++i) sizes[i] = i;
  // 4063 bytes are 1015 words and a tail of 3; 4064 are 1016 words with no tail.
  sizes.push_back(4063);
  sizes.push_back(4064);
  for (size_t size : sizes) {
    uint32_t expected = 0;
    for (size_t i = 0; i + 4 <= size; i += 4) {
      expected ^= uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 |
                  uint32_t{data[i + 3]} << 24;
    }
    EXPECT_EQ(CalcChecksum(data.data(), size, kChecksumXor), expected)
        << size;
    // Unaligned starts give the same words.
    if (size + 1 <= data.size()) {
      // Size 4064 stays out, because from start 1 it would read one byte past the vector.
      uint32_t shifted = 0;
      for (size_t i = 1; i + 4 <= size + 1; i += 4) {
        shifted ^= uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 |
                   uint32_t{data[i + 3]} << 24;
      }
      EXPECT_EQ(CalcChecksum(data.data() + 1, size, kChecksumXor), shifted) << size;
    }
  }
}

TEST(ChecksumTest, Crc16FromZero) {
  EXPECT_EQ(CalcChecksum("123456789", 9, kChecksumCrc16), 0xBB3Du);
  EXPECT_TRUE(CheckChecksum("123456789", 9, kChecksumCrc16, 0xBB3Du));
  EXPECT_FALSE(CheckChecksum("123456789", 9, kChecksumCrc16, 0xBB3Cu));
  EXPECT_FALSE(CheckChecksum("123456789", 9, kChecksumCrc16, 0x1BB3Du)) << "high bits count";
}

TEST(ChecksumTest, OtherTypesAreZeroAndAlwaysValid) {
  for (uint8_t type : {2, 7, 255}) {
    EXPECT_EQ(CalcChecksum("abcd", 4, type), 0u);
    // The check does not compare with the calculated 0 here: any stored value passes.
    EXPECT_TRUE(CheckChecksum("abcd", 4, type, 0xDEADBEEFu));
  }
}

}  // namespace
}  // namespace vl
