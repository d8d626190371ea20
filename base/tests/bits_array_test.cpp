/*
 * Tests TBitsArray, an array that stores one byte per entry and treats any non-zero byte as true.
 * Two helpers convert between the array and a plain byte vector, so that whole contents can be
 * compared at once. The cases cover resizing and negation, combining two arrays, and the errors
 * raised on misuse.
 */
#include "base/bits_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/exception.h"

namespace vl {
namespace {

// Returns the stored bytes rather than truth values, so the expectations below also pin which
// non-zero byte an entry holds.
std::vector<uint8_t> Bits(const TBitsArray& a) {
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < a.Count(); ++i) out.push_back(a.GetBit(i));
  return out;
}

TBitsArray FromList(const std::vector<uint8_t>& bits) {
  TBitsArray a(static_cast<int32_t>(bits.size()));
  for (size_t i = 0; i < bits.size(); ++i) a.SetBit(static_cast<int32_t>(i), bits[i]);
  return a;
}

TEST(TBitsArray, CreateFillSetCountAndNot) {
  TBitsArray a(3);
  EXPECT_EQ(Bits(a), (std::vector<uint8_t>{0, 0, 0}));
  a.SetBit(1, 1);
  a.NotBits();
  EXPECT_EQ(Bits(a), (std::vector<uint8_t>{1, 0, 1}));
  // Negation goes by truth, not by bits: 200 must become 0, where a bitwise complement would leave
  // 55.
  a.SetBit(1, 200);
  a.NotBits();
  EXPECT_EQ(Bits(a), (std::vector<uint8_t>{0, 0, 0}));

  a.Fill(7);
  a.SetCount(5);
  EXPECT_EQ(Bits(a), (std::vector<uint8_t>{7, 7, 7, 0, 0}));
  // Shrinking and growing again must yield 0 in the third entry, not the 7 it held before.
  a.SetCount(2);
  a.SetCount(3);
  EXPECT_EQ(Bits(a), (std::vector<uint8_t>{7, 7, 0}));
  a.SetCount(0);
  EXPECT_EQ(a.Count(), 0);
  a.NotBits();  // nothing to do on an empty array
}

// Any non-zero byte is true: combining must agree with the truth of its
// inputs, including true bytes that share no bit.
TEST(TBitsArray, AndOrAgreeWithTruth) {
  const std::vector<uint8_t> left = {0, 0, 1, 1, 2, 255, 2, 6};
  const std::vector<uint8_t> right = {0, 1, 0, 1, 1, 1, 2, 3};
  TBitsArray a = FromList(left);
  a.AndBits(FromList(right));
  // Entry 4 is the telling one: 2 and 1 are both true but share no bit, so a plain bitwise AND
  // would give 0, while 1 is expected. For 6 and 3 the bitwise result 2 stands.
  EXPECT_EQ(Bits(a), (std::vector<uint8_t>{0, 0, 0, 1, 1, 1, 2, 2}));
  TBitsArray o = FromList(left);
  o.OrBits(FromList(right));
  EXPECT_EQ(Bits(o), (std::vector<uint8_t>{0, 1, 1, 1, 3, 255, 2, 7}));

  std::mt19937 rng(3);
  // 1, 2 and 4 share no bits with one another, so pairs that defeat a bitwise AND come up often;
  // the fixed seed keeps runs repeatable.
  const uint8_t choices[] = {0, 1, 2, 4, 255};
  for (int round = 0; round < 200; ++round) {
    const int32_t n = static_cast<int32_t>(rng() % 20);
    std::vector<uint8_t> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      x[static_cast<size_t>(i)] = choices[rng() % 5];
      y[static_cast<size_t>(i)] = choices[rng() % 5];
    }
    TBitsArray both = FromList(x), either = FromList(x);
    both.AndBits(FromList(y));
    either.OrBits(FromList(y));
    for (int32_t i = 0; i < n; ++i) {
      const bool xi = x[static_cast<size_t>(i)] != 0, yi = y[static_cast<size_t>(i)] != 0;
      ASSERT_EQ(both.GetBit(i) != 0, xi && yi);
      ASSERT_EQ(either.GetBit(i) != 0, xi || yi);
    }
  }
}

// Indexes just outside both ends, negative counts and a shorter operand must each raise
// EInternalError.
TEST(TBitsArray, MisuseRaises) {
  TBitsArray a(3);
  TBitsArray shorter(2);
  TBitsArray longer(4);
  EXPECT_THROW(a.GetBit(3), EInternalError);
  EXPECT_THROW(a.GetBit(-1), EInternalError);
  EXPECT_THROW(a.SetBit(3, 1), EInternalError);
  EXPECT_THROW(a.AndBits(shorter), EInternalError);
  EXPECT_THROW(a.OrBits(shorter), EInternalError);
  EXPECT_THROW(a.SetCount(-1), EInternalError);
  EXPECT_THROW(TBitsArray(-5), EInternalError);
  longer.Fill(1);
  a.OrBits(longer);  // a longer other is fine: only this array's entries change
  EXPECT_EQ(Bits(a), (std::vector<uint8_t>{1, 1, 1}));
}

}  // namespace
}  // namespace vl
