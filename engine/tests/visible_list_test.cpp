#include "engine/visible_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "platform/exception.h"

namespace vl {
namespace {

// Every question the list answers, against a plain vector of the same
// records.
void ExpectSame(const TVisibleList& list, const std::vector<int32_t>& model, int32_t highest) {
  ASSERT_EQ(list.Count(), static_cast<int32_t>(model.size()));
  EXPECT_EQ(list.ToVector(), model);
  for (size_t p = 0; p < model.size(); ++p) ASSERT_EQ(list.At(static_cast<int32_t>(p)), model[p]);
  // The first question after a build is answered another way than the
  // following ones.
  if (!model.empty()) {
    ASSERT_EQ(list.PositionOf(model.back()), static_cast<int32_t>(model.size()) - 1);
  }
  for (int32_t r = -1; r <= highest + 1; ++r) {
    const auto found = std::find(model.begin(), model.end(), r);
    const int32_t expected = found == model.end() ? -1 : static_cast<int32_t>(found - model.begin());
    ASSERT_EQ(list.PositionOf(r), expected) << "record " << r;
  }
}

// Random edits, each followed by every read: the list starts flat after each
// Assign and turns into its tree at the first change, so the walk crosses
// that switch many times, with positions asked before and after it.
TEST(VisibleListTest, AgreesWithAVectorThroughAssignsAndEdits) {
  std::mt19937 random(17);
  constexpr int32_t kHighest = 60;
  TVisibleList list;
  std::vector<int32_t> model;
  for (int round = 0; round < 300; ++round) {
    const int op = static_cast<int>(random() % 6);
    std::vector<int32_t> absent;
    for (int32_t r = 0; r <= kHighest; ++r)
      if (std::find(model.begin(), model.end(), r) == model.end()) absent.push_back(r);
    if (op == 0 || round == 0) {
      // A fresh short list of scattered numbers, as a narrowed WHERE gives.
      std::vector<int32_t> all(kHighest + 1);
      std::iota(all.begin(), all.end(), 0);
      std::shuffle(all.begin(), all.end(), random);
      all.resize(random() % 12);
      model = all;
      list.Assign(model);
    } else if ((op == 1 || op == 2) && !absent.empty()) {
      const int32_t r = absent[random() % absent.size()];
      const auto at = static_cast<int32_t>(random() % (model.size() + 1));
      list.Insert(at, r);
      model.insert(model.begin() + at, r);
    } else if (op == 3 && !model.empty()) {
      const auto at = static_cast<int32_t>(random() % model.size());
      EXPECT_EQ(list.Erase(at), model[static_cast<size_t>(at)]);
      model.erase(model.begin() + at);
    } else if (op == 4 && !model.empty() && !absent.empty()) {
      int32_t& from = model[random() % model.size()];
      const int32_t to = absent[random() % absent.size()];
      list.Renumber(from, to);
      from = to;
    } else if (op == 5 && round % 7 == 0) {
      list.Clear();
      model.clear();
    }
    ExpectSame(list, model, kHighest);
  }
}

// Bounds over a list in key order (here the record numbers' own order),
// flat and after the switch to the tree.
TEST(VisibleListTest, BoundsFindTheRunOfAKey) {
  const std::vector<int32_t> records = {2, 5, 9, 14, 30};
  for (bool edited : {false, true}) {
    TVisibleList list;
    list.Assign(records);
    if (edited) {
      list.Insert(0, 1);
      list.Erase(0);
    }
    const struct {
      int32_t key, lower, upper;
    } cases[] = {{0, 0, 0}, {2, 0, 1}, {6, 2, 2}, {9, 2, 3}, {30, 4, 5}, {31, 5, 5}};
    for (const auto& c : cases) {
      auto cmp = [&](int32_t rec_no) { return c.key < rec_no ? -1 : (c.key > rec_no ? 1 : 0); };
      EXPECT_EQ(list.LowerBound(cmp), c.lower) << "key " << c.key << " edited " << edited;
      EXPECT_EQ(list.UpperBound(cmp), c.upper) << "key " << c.key << " edited " << edited;
    }
  }
}

// A reader keeps what it learnt of a position while the generation stays:
// every change moves it, flat or tree, and no read does.
TEST(VisibleListTest, EveryChangeAndNoReadMovesTheGeneration) {
  TVisibleList list;
  const struct {
    const char* what;
    std::function<void()> op;
    bool changes;
  } steps[] = {
      {"assign", [&] { list.Assign(std::vector<int32_t>{4, 2, 9}); }, true},
      {"reads", [&] { (void)list.At(1), (void)list.PositionOf(9), (void)list.PositionOf(9); },
       false},
      {"insert", [&] { list.Insert(1, 7); }, true},
      {"reads in the tree",
       [&] { (void)list.At(0), (void)list.PositionOf(7), (void)list.ToVector(); }, false},
      {"erase", [&] { list.Erase(0); }, true},
      {"renumber", [&] { list.Renumber(7, 5); }, true},
      {"renumber to itself", [&] { list.Renumber(5, 5); }, false},
      {"clear", [&] { list.Clear(); }, true},
  };
  for (const auto& step : steps) {
    const uint64_t before = list.Generation();
    step.op();
    EXPECT_EQ(list.Generation() != before, step.changes) << step.what;
  }
}

TEST(VisibleListTest, RefusesWhatBreaksTheList) {
  TVisibleList list;
  EXPECT_THROW(list.Assign(std::vector<int32_t>{3, 7, 3}), EInternalError);
  EXPECT_THROW(list.Assign(std::vector<int32_t>{3, -1}), EInternalError);
  list.Assign(std::vector<int32_t>{4, 1000000});
  EXPECT_THROW(list.At(2), EInternalError);
  EXPECT_THROW(list.At(-1), EInternalError);
  EXPECT_THROW(list.Insert(0, 4), EInternalError);
  EXPECT_THROW(list.Renumber(4, 1000000), EInternalError);
  EXPECT_EQ(list.ToVector(), (std::vector<int32_t>{4, 1000000}));
}

}  // namespace
}  // namespace vl
