#include "engine/index_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <numeric>
#include <random>

#include "base/collation.h"
#include "engine/tests/index_test_table.h"
#include "platform/exception.h"

namespace vl {
namespace {

using testing::TIndexTestTable;

enum Field { kName, kCategory, kAmount, kWide, kStamp };

class IndexArrayTest : public ::testing::Test {
 protected:
  IndexArrayTest()
      : table_({MakeFieldHeader("Name", ftString, 6, false),
                MakeFieldHeader("Category", ftString, 3, false),
                MakeFieldHeader("Amount", ftInteger, 0, false),
                MakeFieldHeader("Wide", ftWideString, 8, false),
                MakeFieldHeader("Stamp", ftDateTime, 0, false)}) {
    Add("@RecNo", "RecNo", {ixUnique});
    Add("NameCI", "Name", {ixCaseInsensitive});
    Add("CatAmount", "Category;Amount", {}, "Amount");
    Add("WideDown", "Wide;Stamp", {ixDescending}, "", "Wide");
    Add("Name", "Name");
  }

  void SetUp() override { InitCollation("en_US"); }

  void Add(const std::string& name, const std::string& fields, TIndexOptions options = {},
           const std::string& desc = "", const std::string& no_case = "") {
    headers_.push_back(MakeIndexHeader(name, fields, options, desc, no_case, table_.fields(),
                                       "RecNo", 4.5, headers_));
    indexes_.emplace_back();
  }

  TIndexOrder Order(size_t i) { return TIndexOrder{table_.layout(), headers_[i], table_}; }

  std::vector<uint8_t> RandomRecord(std::mt19937& random, uint32_t id) {
    auto record = table_.NewRecord(id);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const char* names[] = {"", "a", "A", "b", "B", "ab", "Ab"};
    static const char* categories[] = {"x", "y", "X"};
    static const char16_t* wides[] = {u"", u"q", u"Q", u"r", u"qq"};
    if (pick(5)) table_.SetString(record, kName, names[pick(7)]);
    if (pick(3)) table_.SetString(record, kCategory, categories[pick(3)]);
    if (pick(4)) table_.Set<int32_t>(record, kAmount, pick(5) - 2);
    if (pick(4)) table_.SetWide(record, kWide, wides[pick(5)]);
    if (pick(2)) table_.Set<double>(record, kStamp, 6.3e13 + pick(3) * 0.6);
    return record;
  }

  // Every index holds each record once, in key order with record ids
  // breaking ties, and answers positions and steps consistently.
  void ExpectSound() {
    const int32_t n = table_.IndexRecordCount();
    for (size_t i = 0; i < indexes_.size(); ++i) {
      const TIndexArray& index = indexes_[i];
      ASSERT_TRUE(index.Sorted());
      ASSERT_EQ(index.Count(), n) << headers_[i].Name;
      const std::vector<int32_t> entries = index.ToVector();
      std::vector<int32_t> sorted = entries;
      std::sort(sorted.begin(), sorted.end());
      std::vector<int32_t> all(static_cast<size_t>(n));
      std::iota(all.begin(), all.end(), 0);
      ASSERT_EQ(sorted, all) << headers_[i].Name;
      for (int32_t p = 0; p < n; ++p) {
        const int32_t rec = entries[static_cast<size_t>(p)];
        ASSERT_EQ(index.At(p), rec);
        ASSERT_EQ(index.PositionOf(rec), p);
        ASSERT_EQ(index.Prior(rec), p > 0 ? entries[static_cast<size_t>(p - 1)] : -1);
        if (p > 0) {
          const uint8_t* a = table_.IndexRecord(entries[static_cast<size_t>(p - 1)]);
          const uint8_t* b = table_.IndexRecord(rec);
          ASSERT_LT(Order(i).Compare(a, b), 0) << headers_[i].Name << " at " << p;
        }
      }
    }
  }

  TIndexTestTable table_;
  std::vector<IndexHeaderType> headers_;
  std::vector<TIndexArray> indexes_;
};

// Random adds, updates and deletes over keys with many duplicates, nulls,
// case-insensitive and descending fields: after every step each index is a
// permutation of the records in key order, and the positions the upkeep
// reports are what a flat array mirroring the index would see.
TEST_F(IndexArrayTest, RandomUpkeepKeepsEveryIndexInOrder) {
  std::mt19937 random(7);
  uint32_t next_id = 1;
  for (size_t i = 0; i < indexes_.size(); ++i) indexes_[i].Sort(Order(i));
  for (int step = 0; step < 500; ++step) {
    // Part way, each index is taken over from its own array, as opening a
    // table loads it, and later the sort on the records orders it: either
    // way its nodes lack key heads until the upkeep reaches them.
    if (step == 200) {
      for (TIndexArray& index : indexes_) ASSERT_TRUE(index.Assign(index.ToVector()));
    } else if (step == 350) {
      for (size_t i = 0; i < indexes_.size(); ++i) {
        indexes_[i].MarkUnsorted();
        indexes_[i].Sort(Order(i), {}, 0);
      }
    }
    const int32_t n = table_.IndexRecordCount();
    const unsigned action = n < 5 ? 0 : random() % 10;
    std::vector<std::vector<int32_t>> before;
    for (const TIndexArray& index : indexes_) before.push_back(index.ToVector());
    if (action < 5) {
      auto record = RandomRecord(random, next_id++);
      for (size_t i = 0; i < indexes_.size(); ++i) {
        const int32_t p = indexes_[i].Add(Order(i), n, record.data());
        before[i].insert(before[i].begin() + p, n);
      }
      table_.Append(std::move(record));
    } else if (action < 8) {
      const auto r = static_cast<int32_t>(random() % static_cast<unsigned>(n));
      auto record = RandomRecord(random, table_.layout().RecordId(table_.IndexRecord(r)));
      for (size_t i = 0; i < indexes_.size(); ++i) {
        const TIndexMove move = indexes_[i].Update(Order(i), r, record.data(), table_.IndexRecord(r));
        ASSERT_EQ(before[i][static_cast<size_t>(move.old_position)], r);
        // A flat array's MoveItem(old, G): lands at G - 1 forward, at G back.
        const int32_t g = move.InsertionPoint();
        before[i].erase(before[i].begin() + move.old_position);
        before[i].insert(before[i].begin() + (g > move.old_position ? g - 1 : g), r);
      }
      table_.Replace(r, std::move(record));
    } else {
      const auto r = static_cast<int32_t>(random() % static_cast<unsigned>(n));
      const int32_t last = n - 1;
      for (size_t i = 0; i < indexes_.size(); ++i) {
        const int32_t d = indexes_[i].Delete(r);
        auto& flat = before[i];
        const auto c = std::find(flat.begin(), flat.end(), r) - flat.begin();
        if (r < last) {
          ASSERT_EQ(flat[static_cast<size_t>(d)], last);
          flat[static_cast<size_t>(d)] = r;
        } else {
          ASSERT_EQ(d, 0);
        }
        flat.erase(flat.begin() + c);
      }
      table_.Delete(r);
    }
    ExpectSound();
    for (size_t i = 0; i < indexes_.size(); ++i) {
      ASSERT_EQ(indexes_[i].ToVector(), before[i]) << headers_[i].Name << " step " << step;
    }
    if (HasFatalFailure()) return;
  }
  // A fresh sort agrees with what the upkeep built.
  for (size_t i = 0; i < indexes_.size(); ++i) {
    TIndexArray fresh;
    fresh.Sort(Order(i));
    EXPECT_EQ(fresh.ToVector(), indexes_[i].ToVector()) << headers_[i].Name;
  }
}

// A sorted array reads positions from the order its sort gave until a
// change moves a record; an update that moves nothing keeps it. Whatever
// the mix, positions and the saved order agree with a walk of the tree.
TEST_F(IndexArrayTest, PositionsFollowEveryChangeAfterASort) {
  std::mt19937 random(11);
  uint32_t next_id = 1;
  for (int step = 0; step < 400; ++step) {
    const int32_t n = table_.IndexRecordCount();
    if (step % 40 == 0)
      for (size_t i = 0; i < indexes_.size(); ++i) indexes_[i].Sort(Order(i));
    const unsigned action = n < 5 ? 0 : random() % 8;
    if (action < 3) {
      auto record = RandomRecord(random, next_id++);
      for (size_t i = 0; i < indexes_.size(); ++i) indexes_[i].Add(Order(i), n, record.data());
      table_.Append(std::move(record));
    } else if (action < 6) {
      const auto r = static_cast<int32_t>(random() % static_cast<unsigned>(n));
      const uint8_t* old = table_.IndexRecord(r);
      auto record = action == 5 ? std::vector<uint8_t>(old, old + table_.layout().RecordSize())
                                : RandomRecord(random, table_.layout().RecordId(old));
      for (size_t i = 0; i < indexes_.size(); ++i)
        indexes_[i].Update(Order(i), r, record.data(), table_.IndexRecord(r), false);
      table_.Replace(r, std::move(record));
    } else {
      const auto r = static_cast<int32_t>(random() % static_cast<unsigned>(n));
      for (TIndexArray& index : indexes_) index.Delete(r, false);
      table_.Delete(r);
    }
    for (size_t i = 0; i < indexes_.size(); ++i) {
      std::vector<int32_t> walk;
      for (int32_t rec = indexes_[i].First(); rec >= 0; rec = indexes_[i].Next(rec)) walk.push_back(rec);
      ASSERT_EQ(indexes_[i].ToVector(), walk) << headers_[i].Name << " step " << step;
      for (size_t p = 0; p < walk.size(); p += 3) {
        ASSERT_EQ(indexes_[i].At(static_cast<int32_t>(p)), walk[p]) << headers_[i].Name;
        ASSERT_EQ(indexes_[i].PositionOf(walk[p]), static_cast<int32_t>(p)) << headers_[i].Name;
      }
    }
  }
}

TEST_F(IndexArrayTest, SortOrdersNamesUpAndAmountsDownWithNullsLast) {
  struct Row {
    const char* category;
    int amount;  // 99: null
  };
  const std::vector<Row> rows = {{"y", 1}, {"x", 99}, {"x", 5}, {"y", 99}, {"x", -3}, {"x", 5}};
  uint32_t id = 10;
  for (const Row& row : rows) {
    auto record = table_.NewRecord(id--);
    table_.SetString(record, kCategory, row.category);
    if (row.amount != 99) table_.Set<int32_t>(record, kAmount, row.amount);
    table_.Append(std::move(record));
  }
  indexes_[2].Sort(Order(2));
  // x: 5 (id 8), 5 (id 5), -3, null; then y: 1, null. Level keys by id.
  EXPECT_EQ(indexes_[2].ToVector(), (std::vector<int32_t>{5, 2, 4, 1, 0, 3}));
  indexes_[0].Sort(Order(0));
  EXPECT_EQ(indexes_[0].ToVector(), (std::vector<int32_t>{5, 4, 3, 2, 1, 0}));
}

// Searches and steps read the sorted order itself until the first change,
// then the tree: both give the same answers.
TEST_F(IndexArrayTest, SearchesOverRunsOfLevelKeys) {
  const char* names[] = {"b", "a", "B", "c", "A", "b"};
  uint32_t id = 1;
  for (const char* name : names) {
    auto record = table_.NewRecord(id++);
    table_.SetString(record, kName, name);
    table_.Append(std::move(record));
  }
  TIndexArray& index = indexes_[1];  // case-insensitive
  index.Sort(Order(1));
  auto expect_answers = [&](const char* state) {
    SCOPED_TRACE(state);
    auto key = table_.NewRecord(0);
    table_.SetString(key, kName, "B");
    EXPECT_EQ(index.FindInsertPosition(Order(1), key.data()), 2);
    auto cmp = [&](int32_t rec) {
      return Order(1).CompareKeys(key.data(), table_.IndexRecord(rec));
    };
    EXPECT_EQ(index.LowerBound(cmp), 2);
    EXPECT_EQ(index.UpperBound(cmp), 5);
    table_.SetString(key, kName, "0");
    EXPECT_EQ(index.FindInsertPosition(Order(1), key.data()), 0);
    EXPECT_EQ(index.UpperBound(cmp), 0);
    table_.SetString(key, kName, "d");
    EXPECT_EQ(index.FindInsertPosition(Order(1), key.data()), 6);
    EXPECT_EQ(index.LowerBound(cmp), 6);
    EXPECT_EQ(index.First(), 1);
    EXPECT_EQ(index.Last(), 3);
    EXPECT_EQ(index.Next(3), -1);
    EXPECT_EQ(index.Prior(1), -1);
    EXPECT_EQ(index.PositionOf(2), 3);
    EXPECT_TRUE(index.IsInKeyOrder(Order(1)));
  };
  expect_answers("the sorted order");
  ASSERT_TRUE(index.DirectPositions());
  // A record added and taken away again: the same order, now in the tree.
  auto extra = table_.NewRecord(id);
  table_.SetString(extra, kName, "z");
  index.Add(Order(1), 6, extra.data());
  table_.Append(std::move(extra));
  index.Delete(6);
  table_.Delete(6);
  ASSERT_FALSE(index.DirectPositions());
  expect_answers("the tree");
}

// A sort or a load builds the tree of least height, with exact sizes and
// links (positions and steps read them), and priorities that let later
// inserts and deletes keep it shallow: from a built tree of 4,000 records,
// 4,000 adds and 3,000 deletes in random key order leave it within the
// height a treap grown by inserts would have.
TEST_F(IndexArrayTest, BuiltTreesAreOfLeastHeightAndStayShallow) {
  std::mt19937 random(11);
  for (const int32_t n : {0, 1, 2, 3, 4, 7, 8, 9, 1000, 4097}) {
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    TIndexArray index;
    ASSERT_TRUE(index.Assign(order));
    EXPECT_EQ(index.Height(), std::bit_width(static_cast<uint32_t>(n))) << n;
    // A change ends the flat copy: positions and steps then walk the tree.
    if (n > 0) index.Delete(n - 1);
    const std::vector<int32_t> left = index.ToVector();
    ASSERT_EQ(static_cast<int32_t>(left.size()), std::max(n - 1, 0));
    for (int32_t p = 0; p < static_cast<int32_t>(left.size()); ++p) {
      const int32_t rec = left[static_cast<size_t>(p)];
      ASSERT_EQ(index.At(p), rec) << n;
      ASSERT_EQ(index.PositionOf(rec), p) << n;
      ASSERT_EQ(index.Next(rec), p + 1 < static_cast<int32_t>(left.size())
                                     ? left[static_cast<size_t>(p + 1)]
                                     : -1)
          << n;
    }
  }

  // Amounts in random order: index 2 (Category;Amount) over one category.
  auto record_with = [&](uint32_t id) {
    auto record = table_.NewRecord(id);
    table_.SetString(record, kCategory, "x");
    table_.Set<int32_t>(record, kAmount, static_cast<int32_t>(random() % 1000000));
    return record;
  };
  uint32_t next_id = 1;
  for (int i = 0; i < 4000; ++i) table_.Append(record_with(next_id++));
  TIndexArray& index = indexes_[2];
  index.Sort(Order(2));
  EXPECT_EQ(index.Height(), 12);
  for (int i = 0; i < 7000; ++i) {
    const int32_t n = table_.IndexRecordCount();
    if (i % 7 < 4) {
      auto record = record_with(next_id++);
      index.Add(Order(2), n, record.data());
      table_.Append(std::move(record));
    } else {
      const auto r = static_cast<int32_t>(random() % static_cast<unsigned>(n));
      index.Delete(r);
      table_.Delete(r);
    }
  }
  ASSERT_EQ(index.Count(), 5000);
  EXPECT_TRUE(index.IsInKeyOrder(Order(2)));
  // About 2.1 log2 n is a grown treap's expected height: 26 at 5,000.
  EXPECT_LE(index.Height(), 32);
}

TEST_F(IndexArrayTest, AssignTakesOnlyPermutations) {
  TIndexArray index;
  EXPECT_TRUE(index.Assign(std::vector<int32_t>{2, 0, 3, 1}));
  EXPECT_TRUE(index.Sorted());
  EXPECT_EQ(index.ToVector(), (std::vector<int32_t>{2, 0, 3, 1}));
  EXPECT_EQ(index.PositionOf(3), 2);
  for (const std::vector<int32_t>& bad :
       {std::vector<int32_t>{0, 0}, {0, 2}, {-1, 0}, {1, 2, 3}}) {
    EXPECT_FALSE(index.Assign(bad));
    EXPECT_FALSE(index.Sorted());
    EXPECT_EQ(index.Count(), 0);
  }
  EXPECT_TRUE(index.Assign({}));
  EXPECT_EQ(index.First(), -1);
}

TEST_F(IndexArrayTest, LoadedArraysAreCheckedForKeyOrder) {
  for (const char* name : {"a", "b", "b"}) {
    auto record = table_.NewRecord(static_cast<uint32_t>(table_.IndexRecordCount() + 1));
    table_.SetString(record, kName, name);
    table_.Append(std::move(record));
  }
  TIndexArray index;
  ASSERT_TRUE(index.Assign(std::vector<int32_t>{0, 2, 1}));  // level keys in any order
  EXPECT_TRUE(index.IsInKeyOrder(Order(4)));
  ASSERT_TRUE(index.Assign(std::vector<int32_t>{1, 0, 2}));
  EXPECT_FALSE(index.IsInKeyOrder(Order(4)));
}

TEST_F(IndexArrayTest, MisuseAndEdges) {
  TIndexArray& index = indexes_[0];
  index.Sort(Order(0));
  EXPECT_EQ(index.Count(), 0);
  auto record = table_.NewRecord(1);
  EXPECT_THROW(index.Add(Order(0), 1, record.data()), EInternalError);
  EXPECT_EQ(index.Add(Order(0), 0, record.data()), 0);
  table_.Append(record);
  EXPECT_THROW(index.At(1), EInternalError);
  EXPECT_EQ(index.PositionOf(5), -1);
  try {
    index.Delete(3);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TQuorDataManager.tvDeleteRecord - invalid record Number, recPos = 3");
  }
  EXPECT_EQ(index.Delete(0), 0);
  EXPECT_EQ(index.Count(), 0);
  EXPECT_EQ(index.First(), -1);
}

}  // namespace
}  // namespace vl
