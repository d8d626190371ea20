#include "crypto/ripemd256.h"

#include <cstring>
#include <utility>

namespace vl {
namespace {

// Message word order and rotation amounts of the 64 steps, left and right
// line, as published with the algorithm.
constexpr uint8_t kLeftWord[64] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
    7, 4, 13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,
    3, 10, 14, 4, 9,  15, 8,  1,  2,  7, 0,  6,  13, 11, 5,  12,
    1, 9, 11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2};
constexpr uint8_t kRightWord[64] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14};
constexpr uint8_t kLeftShift[64] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
constexpr uint8_t kRightShift[64] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
constexpr uint32_t kLeftK[4] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu};
constexpr uint32_t kRightK[4] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x00000000u};
constexpr uint32_t kInitial[8] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                  0x76543210u, 0xFEDCBA98u, 0x89ABCDEFu, 0x01234567u};

constexpr uint32_t Rol(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// The four boolean functions; the left line uses them in order 0..3, the
// right line in order 3..0.
constexpr uint32_t F(int round, uint32_t x, uint32_t y, uint32_t z) {
  switch (round) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    default: return (x & z) | (y & ~z);
  }
}

}  // namespace

THash_RipeMD256::THash_RipeMD256(std::shared_ptr<TProtection> protection)
    : THash_MD4(std::move(protection)) {
  Reset();
}

void THash_RipeMD256::Reset() {
  THash_MD4::Reset();
  for (size_t i = 0; i < 8; ++i) SetDigestWord(i, kInitial[i]);
}

void THash_RipeMD256::Compress(const uint8_t* block) {
  uint32_t x[16];
  for (size_t i = 0; i < 16; ++i) {
    const uint8_t* p = block + 4 * i;
    x[i] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  uint32_t l[4];  // a, b, c, d of the left line
  uint32_t r[4];  // a', b', c', d' of the right line
  for (size_t i = 0; i < 4; ++i) {
    l[i] = DigestWord(i);
    r[i] = DigestWord(i + 4);
  }
  for (int round = 0; round < 4; ++round) {
    for (int j = 0; j < 16; ++j) {
      const int step = round * 16 + j;
      uint32_t t = Rol(l[0] + F(round, l[1], l[2], l[3]) + x[kLeftWord[step]] + kLeftK[round],
                       kLeftShift[step]);
      l[0] = l[3];
      l[3] = l[2];
      l[2] = l[1];
      l[1] = t;
      t = Rol(r[0] + F(3 - round, r[1], r[2], r[3]) + x[kRightWord[step]] + kRightK[round],
              kRightShift[step]);
      r[0] = r[3];
      r[3] = r[2];
      r[2] = r[1];
      r[1] = t;
    }
    // After each round one word changes lines: a after the first, b after
    // the second, c after the third, d after the fourth.
    std::swap(l[round], r[round]);
  }
  for (size_t i = 0; i < 4; ++i) {
    SetDigestWord(i, DigestWord(i) + l[i]);
    SetDigestWord(i + 4, DigestWord(i + 4) + r[i]);
  }
}

void RipeMD256Digest(const void* data, size_t size, uint8_t digest[32]) {
  THash_RipeMD256 hash;
  hash.Update(data, size);
  hash.Finish();
  std::memcpy(digest, hash.Digest(), THash_RipeMD256::kDigestSize);
}

}  // namespace vl
