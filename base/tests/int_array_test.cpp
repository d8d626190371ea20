#include "base/int_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/exception.h"

namespace vl {
namespace {

std::vector<int32_t> Entries(const TtvIntArray& a) { return {a.Items().begin(), a.Items().end()}; }

TtvIntArray FromList(const std::vector<int32_t>& values) {
  TtvIntArray a(0, 1000, 10000);
  for (int32_t v : values) a.Append(v);
  return a;
}

TEST(TtvIntArray, GrowthStepsDoubleUpToTheCap) {
  TtvIntArray a(0, 1000, 10000);
  EXPECT_EQ(a.Capacity(), 0);
  a.Append(0);
  EXPECT_EQ(a.Capacity(), 2000);
  EXPECT_EQ(a.GrowStep(), 2000);
  for (int i = 1; i < 2001; ++i) a.Append(i);
  EXPECT_EQ(a.Count(), 2001);
  EXPECT_EQ(a.Capacity(), 6000);
  // Further growths: +8000, then +10000 each.
  std::vector<int32_t> seen;
  while (a.Count() < 40000) {
    const int32_t before = a.Capacity();
    a.Append(a.Count());
    if (a.Capacity() != before) seen.push_back(a.Capacity());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{14000, 24000, 34000, 44000}));
  EXPECT_EQ(a.GrowStep(), 10000);
}

TEST(TtvIntArray, CreateWithCountAndALargeJump) {
  TtvIntArray a(5, 1000, 10000);
  EXPECT_EQ(a.Count(), 5);
  EXPECT_EQ(a.Capacity(), 2000);
  EXPECT_EQ(Entries(a), std::vector<int32_t>(5, 0));
  a.SetCount(50000);  // more than one step: the count itself
  EXPECT_EQ(a.Capacity(), 50000);
  EXPECT_EQ(a.GrowStep(), 4000);
}

TEST(TtvIntArray, EmptyingKeepsTheStepsAndFreesStorage) {
  TtvIntArray a(0, 1000, 10000);
  a.SetCount(1);
  EXPECT_EQ(a.GrowStep(), 2000);
  a.SetCount(0);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.GrowStep(), 2000);
  a.SetCount(1);
  EXPECT_EQ(a.GrowStep(), 4000);
  EXPECT_EQ(a.Capacity(), 4000);
}

TEST(TtvIntArray, ShrinkOnlyThroughSetCount) {
  TtvIntArray a(0, 1000, 10000);
  for (int i = 0; i < 1500; ++i) a.Append(i);
  ASSERT_EQ(a.Capacity(), 2000);
  // Deleting one by one never releases storage.
  while (a.Count() > 10) a.Delete(a.Count() - 1);
  EXPECT_EQ(a.Capacity(), 2000);
  EXPECT_EQ(a.ShrinkStep(), 1000);

  // Growing again within the capacity: entries above the count kept their
  // old values.
  a.SetCount(1500);
  EXPECT_EQ(a[10], 10);
  EXPECT_EQ(a[1499], 1499);

  // Cutting by no more than the shrink step leaves the storage alone.
  a.SetCount(1000);
  EXPECT_EQ(a.Capacity(), 2000);
  a.SetCount(1500);
  EXPECT_EQ(a[1499], 1499);

  // Past the shrink step: cut to exactly n, step doubled.
  a.SetCount(999);
  EXPECT_EQ(a.Capacity(), 999);
  EXPECT_EQ(a.ShrinkStep(), 2000);
  EXPECT_EQ(a[998], 998);
  // Storage that was cut comes back as zeros.
  a.SetCount(1200);
  EXPECT_EQ(a[998], 998);
  EXPECT_EQ(a[999], 0);
  EXPECT_EQ(a[1199], 0);
}

TEST(TtvIntArray, MoveItemCases) {
  struct Case {
    int32_t from, to;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {2, 5, {0, 1, 3, 4, 2, 5}},  // towards the back: lands before the entry at To
      {5, 2, {0, 1, 5, 2, 3, 4}},  // towards the front: lands at To
      {2, 3, {0, 1, 3, 2, 4, 5}},  // adjacent: swap
      {3, 2, {0, 1, 3, 2, 4, 5}}, {2, 4, {0, 1, 3, 2, 4, 5}},  // lands at To - 1, same as the swap
      {3, 3, {0, 1, 2, 3, 4, 5}}, {0, 6, {1, 2, 3, 4, 5, 0}},  // To = count moves to the end
      {5, 6, {0, 1, 2, 3, 4, 5}},  // the last entry is already at the end
      {5, 0, {5, 0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    TtvIntArray a = FromList({0, 1, 2, 3, 4, 5});
    a.MoveItem(c.from, c.to);
    EXPECT_EQ(Entries(a), c.expected);
  }
}

TEST(TtvIntArray, InsertDeleteAssignContainsCopyTo) {
  TtvIntArray a = FromList({1, 2, 3});
  a.Insert(0, 10);
  a.Insert(2, 20);
  a.Insert(99, 30);  // beyond the count appends
  EXPECT_EQ(Entries(a), (std::vector<int32_t>{10, 1, 20, 2, 3, 30}));
  a.Delete(0);
  a.Delete(4);
  EXPECT_EQ(Entries(a), (std::vector<int32_t>{1, 20, 2, 3}));
  EXPECT_TRUE(a.Contains(20));
  EXPECT_FALSE(a.Contains(30));  // deleted entries beyond the count do not count

  TtvIntArray b(7, 1, 100);
  b.Assign(a);
  EXPECT_EQ(Entries(b), Entries(a));

  std::vector<int32_t> buffer(3, -7);
  a.CopyTo(buffer, 1, 2);
  EXPECT_EQ(buffer, (std::vector<int32_t>{20, 2, -7}));
  TtvIntArray empty(0, 1000, 10000);
  empty.CopyTo({}, 5, 5);  // nothing at all on an empty array

  TtvIntArray moved(std::move(a));
  EXPECT_EQ(Entries(moved), (std::vector<int32_t>{1, 20, 2, 3}));
  EXPECT_EQ(a.Count(), 0);  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_EQ(a.Capacity(), 0);
  a.Append(4);
  EXPECT_EQ(Entries(a), (std::vector<int32_t>{4}));
}

TEST(TtvIntArray, BadIndexesRaise) {
  TtvIntArray a = FromList({1, 2, 3});
  std::vector<int32_t> small(1);
  EXPECT_THROW(a[3], EInternalError);
  EXPECT_THROW(a[-1], EInternalError);
  EXPECT_THROW(a.Delete(3), EInternalError);
  EXPECT_THROW(a.Insert(-1, 0), EInternalError);
  EXPECT_THROW(a.MoveItem(3, 0), EInternalError);
  EXPECT_THROW(a.MoveItem(0, 4), EInternalError);
  EXPECT_THROW(a.CopyTo(small, 2, 2), EInternalError);  // past the count
  EXPECT_THROW(a.CopyTo(small, 0, 2), EInternalError);  // buffer too small
  EXPECT_THROW(a.CopyTo(small, -1, 1), EInternalError);
  EXPECT_THROW(a.SetCount(-1), EInternalError);
  EXPECT_THROW(TtvIntArray(0, -1, 10), EInternalError);
  EXPECT_EQ(Entries(a), (std::vector<int32_t>{1, 2, 3}));
}

// Once the step reaches its cap, capacity grows by a fixed amount; the
// storage underneath must still grow geometrically or appending would copy
// the whole array every 10000 entries.
TEST(TtvIntArray, AppendingReallocatesLogarithmically) {
  TtvIntArray a(0, 1000, 10000);
  int reallocations = 0;
  const int32_t* data = nullptr;
  for (int32_t i = 0; i < 1'000'000; ++i) {
    a.Append(i);
    if (a.Items().data() != data) {
      ++reallocations;
      data = a.Items().data();
    }
  }
  EXPECT_EQ(a.Capacity(), 1'004'000);
  EXPECT_LE(reallocations, 30);
  EXPECT_EQ(a[999'999], 999'999);
}

// Random operations against a model that also tracks the entries between the
// count and the capacity, which keep their values until the storage is cut.
TEST(TtvIntArray, RandomOperationsMatchAModel) {
  std::mt19937 rng(20240611);
  for (int32_t step : {1, 4, 1000}) {
    TtvIntArray a(0, step, 10 * step);
    std::vector<int32_t> memory;  // the model of every entry up to Capacity()
    int32_t count = 0;
    for (int op = 0; op < 4000; ++op) {
      const int kind = static_cast<int>(rng() % 10);
      const int32_t value = static_cast<int32_t>(rng());
      if (kind <= 3) {
        const int32_t index = static_cast<int32_t>(rng() % (count + 2));
        a.Insert(index, value);
        memory.resize(static_cast<size_t>(a.Capacity()), 0);
        const int32_t at = std::min(index, count);
        std::copy_backward(memory.begin() + at, memory.begin() + count, memory.begin() + count + 1);
        memory[static_cast<size_t>(at)] = value;
        ++count;
      } else if (kind <= 5 && count > 0) {
        const int32_t index = static_cast<int32_t>(rng() % count);
        a.Delete(index);
        std::copy(memory.begin() + index + 1, memory.begin() + count, memory.begin() + index);
        --count;
      } else if (kind == 6 && count > 0) {
        const int32_t from = static_cast<int32_t>(rng() % count);
        const int32_t to = static_cast<int32_t>(rng() % (count + 1));
        a.MoveItem(from, to);
        const int32_t lands = (to > from + 1) ? to - 1 : std::min(to, count - 1);
        const int32_t moved = memory[static_cast<size_t>(from)];
        memory.erase(memory.begin() + from);
        memory.insert(memory.begin() + lands, moved);
      } else if (kind == 7) {
        const int32_t n = static_cast<int32_t>(rng() % (2 * count + 3));
        a.SetCount(n);
        memory.resize(static_cast<size_t>(a.Capacity()), 0);
        count = n;
      } else if (count > 0) {
        const int32_t index = static_cast<int32_t>(rng() % count);
        a[index] = value;
        memory[static_cast<size_t>(index)] = value;
      }
      ASSERT_EQ(a.Count(), count);
      ASSERT_LE(a.Count(), a.Capacity());
      ASSERT_LE(static_cast<size_t>(count), memory.size());
      ASSERT_TRUE(std::equal(a.Items().begin(), a.Items().end(), memory.begin())) << op;
    }
  }
}

}  // namespace
}  // namespace vl
