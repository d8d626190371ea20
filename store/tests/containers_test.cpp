#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "store/integer_array.h"
#include "store/sorted_ptr_array.h"

namespace vl {
namespace {

std::vector<int32_t> Items(const TIntegerArray& a) {
  return std::vector<int32_t>(a.Data(), a.Data() + a.Count());
}

TEST(IntegerArrayTest, CapacityFollowsTheDoublingStepRule) {
  TIntegerArray a(0, 10, 100);
  a.SetCount(1);
  EXPECT_EQ(a.Capacity(), 20);  // the step doubles before it is used
  EXPECT_EQ(a.GrowStep(), 20);
  a.SetCount(21);
  EXPECT_EQ(a.Capacity(), 60);  // 20 + 40
  a.SetCount(62);
  EXPECT_EQ(a.Capacity(), 140);  // 60 + 80
  a.SetCount(143);
  EXPECT_EQ(a.Capacity(), 240);  // the step stays at its maximum, 100
  a.SetCount(300);
  EXPECT_EQ(a.Capacity(), 340);
  // Shrinking by more than the shrink step cuts the capacity to the count.
  a.SetCount(200);
  EXPECT_EQ(a.Capacity(), 200);
  EXPECT_EQ(a.ShrinkStep(), 20);
  a.SetCount(190);  // within the shrink step: capacity stays
  EXPECT_EQ(a.Capacity(), 200);
  a.SetCount(0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Count(), 0);
}

TEST(IntegerArrayTest, LongListWithSmallCappedStepKeepsTheFigures) {
  // A page list grows 25 entries at a time; a long one must still be cheap
  // to build (the storage grows geometrically) and report the same figures.
  TIntegerArray a(0, 10, 25);
  for (int32_t i = 0; i < 200000; ++i) a.Add(i);
  EXPECT_EQ(a.Count(), 200000);
  EXPECT_EQ(a.Capacity(), 200020);  // 20, 45, 70, ... in steps of 25
  EXPECT_EQ(a[199999], 199999);
}

TEST(IntegerArrayTest, InsertAndDeleteMoveTheLaterEntries) {
  TIntegerArray a(0, 1, 10);
  for (int v : {10, 20, 30}) a.Add(v);
  a.Insert(1, 15);
  a.Insert(0, 5);
  a.Insert(99, 40);  // past the end appends
  EXPECT_EQ(Items(a), (std::vector<int32_t>{5, 10, 15, 20, 30, 40}));
  a.Delete(0);
  a.Delete(2);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{10, 15, 30, 40}));
  EXPECT_THROW(a.Delete(4), EInternalError);
  EXPECT_THROW(a[-1], EInternalError);
}

TEST(IntegerArrayTest, MoveItemTakesAnInsertPosition) {
  struct Case {
    int32_t from, to;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {2, 5, {0, 1, 3, 4, 2, 5}},  // lands at position 4
      {2, 3, {0, 1, 3, 2, 4, 5}},  // from + 1 swaps
      {2, 1, {0, 2, 1, 3, 4, 5}},  // from - 1 swaps
      {4, 1, {0, 4, 1, 2, 3, 5}},  // lands at position 1
      {0, 6, {1, 2, 3, 4, 5, 0}},  // insert position at the end
      {5, 6, {0, 1, 2, 3, 4, 5}},  // the last entry to the end: stays
      {3, 3, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    TIntegerArray a(0, 10, 100);
    for (int32_t v = 0; v < 6; ++v) a.Add(v);
    a.MoveItem(c.from, c.to);
    EXPECT_EQ(Items(a), c.expected) << c.from << " -> " << c.to;
  }
}

TEST(IntegerArrayTest, SortsBothWays) {
  TIntegerArray a(0, 10, 100);
  for (int v : {5, -3, 9, 0, 5, 2}) a.Add(v);
  a.Sort(false);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{9, 5, 5, 2, 0, -3}));
  a.Sort(true);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{-3, 0, 2, 5, 5, 9}));
}

TEST(SortedPtrArrayTest, KeepsKeysSortedAndOwnsItems) {
  TSortedPtrArray<std::string> a(10, 25);
  for (int key : {30, 10, 20, 40}) a.Add(key, std::make_unique<std::string>(std::to_string(key)));
  ASSERT_EQ(a.Count(), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(a.Key(i), (i + 1) * 10);
  EXPECT_EQ(*a.Find(20), "20");
  EXPECT_EQ(a.Find(25), nullptr);
  EXPECT_EQ(a.IndexOf(40), 3);
  EXPECT_EQ(a.IndexOf(5), -1);
  EXPECT_EQ(a.FindPosition(25), 2);
  EXPECT_EQ(a.FindPosition(99), 4);
  a.Delete(10);
  EXPECT_EQ(a.Key(0), 20);
  a.Clear();
  EXPECT_EQ(a.Count(), 0);
}

TEST(SortedPtrArrayTest, EqualKeyOfAOneEntryListGoesAfterIt) {
  TSortedPtrArray<int> a;
  a.Add(7, std::make_unique<int>(1));
  a.Add(7, std::make_unique<int>(2));
  EXPECT_EQ(*a.Item(0), 1);
  EXPECT_EQ(*a.Item(1), 2);
}

TEST(SortedPtrArrayTest, DeleteErrorsNameTheKeyAndCount) {
  TSortedPtrArray<int> a;
  try {
    a.Delete(1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TSortedPtrArray.Delete - no elements in array!");
  }
  a.Add(1, std::make_unique<int>(1));
  a.Add(2, std::make_unique<int>(2));
  try {
    a.Delete(5);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TSortedPtrArray.Delete - element not found, key = 5, itemCount = 2!");
  }
}

TEST(SortedPtrArrayTest, NextKeyStartsAtZero) {
  TSortedPtrArray<int> a;
  EXPECT_EQ(a.NextKey(), 0);
  EXPECT_EQ(a.NextKey(), 1);
  EXPECT_EQ(a.NextKey(), 2);
}

}  // namespace
}  // namespace vl
