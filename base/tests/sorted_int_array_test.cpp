/*
 * Checks TtvSortedIntArray, a map from int32_t keys to int32_t values held as two parallel
 * sequences in ascending key order. Fixed cases cover lookup, insertion, removal, capacity and the
 * messages of refused calls, which must leave the keys as they were. A long random run then
 * compares the array with a std::map after each step and once more as a whole.
 */
#include "base/sorted_int_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace vl {
namespace {

// Copies the keys out, so the result can be compared as a vector and is unaffected by later
// changes to the array.
std::vector<int32_t> Keys(const TtvSortedIntArray& a) { return {a.Keys().begin(), a.Keys().end()}; }
std::vector<int32_t> Values(const TtvSortedIntArray& a) {
  return {a.Values().begin(), a.Values().end()};
}

// Turns the outcome into one string, so a table can state the kind of error along with its text.
// The "internal: " prefix marks an EInternalError, which is caught first for that reason.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EInternalError& e) {
    return "internal: " + e.Message();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no exception";
}

TEST(TtvSortedIntArray, AddKeepsKeysInOrderWithTheirValues) {
  TtvSortedIntArray a;
  EXPECT_EQ(a.FindPosition(7), 0);
  a.Add(5, 50);
  EXPECT_EQ(a.Capacity(), 2000);
  a.Add(1, 10);
  a.Add(9, 90);
  a.Add(3, 30);
  EXPECT_EQ(Keys(a), (std::vector<int32_t>{1, 3, 5, 9}));
  EXPECT_EQ(Values(a), (std::vector<int32_t>{10, 30, 50, 90}));
  // An absent key reads as -1, so a stored -1 cannot be told apart by GetValue; IndexOf can do
  // that.
  EXPECT_EQ(a.GetValue(4), -1);
  EXPECT_EQ(a.GetValue(9), 90);

  struct Case {
    int32_t key, position, index;
  };
  // The position is that of the first key not below the one sought: 2 falls before 3 and gives 1,
  // and 10 lies past the end and gives 4, the count. The index is the same number for a present
  // key and -1 otherwise.
  const Case cases[] = {{0, 0, -1}, {1, 0, 0}, {2, 1, -1},  {5, 2, 2},
                        {8, 3, -1}, {9, 3, 3}, {10, 4, -1}, {INT32_MIN, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(a.FindPosition(c.key), c.position) << c.key;
    EXPECT_EQ(a.IndexOf(c.key), c.index) << c.key;
  }
}

TEST(TtvSortedIntArray, FailuresRaiseAndLeaveTheMapAlone) {
  struct Case {
    std::vector<int32_t> keys;
    std::function<void(TtvSortedIntArray&)> action;
    std::string message;
  };
  // InsertAt needs a key strictly between its neighbours: 7 at index 1 would stand before 5. An
  // index beyond the end is first cut to the count, so 99 is reported as 3, and 9 then fails for
  // not exceeding the last key.
  const Case cases[] = {
      {{},
       [](TtvSortedIntArray& a) { a.Delete(1); },
       "TtvSortedIntArray.Delete - no elements in array!"},
      // One entry: an absent key is not removed in its place.
      {{5},
       [](TtvSortedIntArray& a) { a.Delete(7); },
       "TtvSortedIntArray.Delete - element not found, key = 7, itemCount = 1!"},
      {{1, 5, 9},
       [](TtvSortedIntArray& a) { a.Delete(-4); },
       "TtvSortedIntArray.Delete - element not found, key = -4, itemCount = 3!"},
      // Duplicates are refused whatever the count.
      {{5},
       [](TtvSortedIntArray& a) { a.Add(5, 0); },
       "TtvSortedIntArray.Add - duplicate key, key = 5, itemCount = 1!"},
      {{1, 5, 9},
       [](TtvSortedIntArray& a) { a.Add(9, 0); },
       "TtvSortedIntArray.Add - duplicate key, key = 9, itemCount = 3!"},
      {{1, 5, 9},
       [](TtvSortedIntArray& a) { a.InsertAt(1, 7, 0); },
       "internal: TtvSortedIntArray.InsertAt - key out of order, key = 7, index = 1!"},
      {{1, 5, 9},
       [](TtvSortedIntArray& a) { a.InsertAt(99, 9, 0); },
       "internal: TtvSortedIntArray.InsertAt - key out of order, key = 9, index = 3!"},
      {{1, 5, 9},
       [](TtvSortedIntArray& a) { a.DeleteAt(3); },
       "internal: TtvSortedIntArray.DeleteAt - index out of range, index = 3, itemCount = 3"},
      {{1, 5, 9},
       [](TtvSortedIntArray& a) { a.SetCount(4); },
       "internal: TtvSortedIntArray.SetCount - index out of range, index = 4, itemCount = 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TtvSortedIntArray a;
    for (int32_t key : c.keys) a.Add(key, key * 10);
    EXPECT_EQ(MessageOf([&] { c.action(a); }), c.message);
    EXPECT_EQ(Keys(a), c.keys);
    EXPECT_EQ(a.Count(), static_cast<int32_t>(c.keys.size()));
  }
}

TEST(TtvSortedIntArray, InsertAtAndSetCount) {
  TtvSortedIntArray a;
  a.InsertAt(0, 10, 1);
  a.InsertAt(99, 30, 3);  // beyond the count appends
  a.InsertAt(1, 20, 2);
  EXPECT_EQ(Keys(a), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2, 3}));
  // Removes the last entry, then the first, then the only one left, so each end and the emptying
  // are covered.
  a.Delete(30);
  a.Delete(10);
  EXPECT_EQ(Keys(a), (std::vector<int32_t>{20}));
  a.Delete(20);
  EXPECT_EQ(a.Count(), 0);

  for (int32_t k = 0; k < 10; ++k) a.Add(k, -k);
  a.SetCount(4);
  EXPECT_EQ(Keys(a), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(a.Capacity(), 4);  // cut to the count: more than the shrink step was free
  EXPECT_EQ(a.ShrinkStep(), 2000);
  a.SetCount(0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.GetValue(0), -1);
  // The storage was given up at count 0, so this Add has to allocate again.
  a.Add(3, 33);
  EXPECT_EQ(a.GetValue(3), 33);
}

TEST(TtvSortedIntArray, RandomOperationsMatchAMap) {
  // The fixed seed makes each run perform the same operations, so a failure can be repeated.
  std::mt19937 rng(7);
  TtvSortedIntArray a;
  std::map<int32_t, int32_t> model;
  for (int op = 0; op < 20000; ++op) {
    // A narrow key range makes duplicates and hits frequent.
    const int32_t key = static_cast<int32_t>(rng() % 600) - 300;
    const int32_t value = static_cast<int32_t>(rng());
    switch (rng() % 5) {
      case 0:
      case 1:
        if (model.count(key) != 0) {
          ASSERT_THROW(a.Add(key, value), Exception);
        } else {
          a.Add(key, value);
          model[key] = value;
        }
        break;
      case 2:
        if (model.count(key) == 0) {
          ASSERT_THROW(a.Delete(key), Exception);
        } else {
          a.Delete(key);
          model.erase(key);
        }
        break;
      case 3:
        // An empty model is skipped, since the remainder by zero is undefined and there is no
        // entry to delete.
        if (!model.empty()) {
          const int32_t index = static_cast<int32_t>(rng() % model.size());
          // The map also iterates in ascending key order, so its entry number index is the one
          // DeleteAt removes.
          auto it = model.begin();
          std::advance(it, index);
          a.DeleteAt(index);
          model.erase(it);
        }
        break;
      default: {
        auto it = model.find(key);
        ASSERT_EQ(a.GetValue(key), it == model.end() ? -1 : it->second);
        break;
      }
    }
    // Checked after every operation, so a wrong count stops the run at the step that caused it.
    ASSERT_EQ(a.Count(), static_cast<int32_t>(model.size()));
    ASSERT_LE(a.Count(), a.Capacity());
  }
  std::vector<int32_t> keys, values;
  for (const auto& [k, v] : model) {
    keys.push_back(k);
    values.push_back(v);
  }
  EXPECT_EQ(Keys(a), keys);
  EXPECT_EQ(Values(a), values);
}

}  // namespace
}  // namespace vl
