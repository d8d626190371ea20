#include "crypto/checksum.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(ChecksumTest, XorOfLittleEndianWords) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x40, 0xFF, 0xFF, 0xFF};
  // Whole words only: the 3 trailing bytes do not count.
  EXPECT_EQ(CalcChecksum(data, sizeof(data), kChecksumXor), 0x04030201u ^ 0x40302010u);
  EXPECT_EQ(CalcChecksum(data, 3, kChecksumXor), 0u);
  EXPECT_TRUE(CheckChecksum(data, sizeof(data), kChecksumXor, 0x44332211u));
  EXPECT_FALSE(CheckChecksum(data, sizeof(data), kChecksumXor, 0x44332212u));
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
    EXPECT_TRUE(CheckChecksum("abcd", 4, type, 0xDEADBEEFu));
  }
}

}  // namespace
}  // namespace vl
