/*
 * Checks index upkeep without a data manager: the fixture joins a test table of records to a
 * TTableIndexes and plays the manager's part, announcing a change with PrepareForChange and then
 * changing the records and telling the indexes in a fixed order. The tests compare the record
 * numbers in an index array with those worked out by hand, or with the arrays that another way of
 * building the same indexes gives. Upkeep depends on how fast changes come, so two tests drive a
 * ManualClock; others cover deferred fills, loaded arrays and progress calls.
 */
#include "engine/table_indexes.h"

#include <gtest/gtest.h>

#include <random>

#include "base/collation.h"
#include "engine/tests/index_test_table.h"
#include "platform/clock.h"
#include "platform/exception.h"

namespace vl {
namespace {

using testing::TIndexTestTable;

// Field numbers as used with the layout: the order must match the field list given to records_ in
// the constructor, so kAmount is 2 because "Amount" stands third there.
enum Field { kName, kWide, kAmount, kRaw, kNotes };

class TableIndexesTest : public ::testing::Test {
 protected:
  TableIndexesTest()
      : records_({MakeFieldHeader("Name", ftString, 8, false),
                  MakeFieldHeader("Wide", ftWideString, 8, false),
                  MakeFieldHeader("Amount", ftInteger, 0, false),
                  MakeFieldHeader("Raw", ftBytes, 2, false),
                  MakeFieldHeader("Notes", ftMemo, 0, false)}),
        indexes_(table_, records_) {}

  // The table's description is copied from records_, so that indexes and records agree on field
  // numbers and offsets. The name "RecNo" comes back in the record id index, "@RecNo".
  void SetUp() override {
    InitCollation("en_US");
    table_.Fields = records_.fields();
    table_.Layout = records_.layout();
    table_.Header.RecordIdFieldName = "RecNo";
    table_.Header.FieldCount = static_cast<int32_t>(table_.Fields.size());
  }

  // Sets just the name and the amount; the wide, raw and notes fields stay as NewRecord leaves
  // them.
  std::vector<uint8_t> Record(uint32_t id, const std::string& name, int32_t amount) {
    auto record = records_.NewRecord(id);
    records_.SetString(record, kName, name);
    records_.Set<int32_t>(record, kAmount, amount);
    return record;
  }

  // What the data manager does to add a record.
  int32_t AddRecord(int32_t current, std::vector<uint8_t> record) {
    indexes_.PrepareForChange(current);
    // Read before the append: the count is the number that the new record is about to get.
    const int32_t r = records_.IndexRecordCount();
    records_.Append(record);
    return indexes_.RecordAdded(current, r, record.data());
  }

  // Unlike an addition, an update tells the indexes before the records change, because
  // RecordUpdated is handed both the new image and the old one still stored at r.
  int32_t UpdateRecord(int32_t current, int32_t r, std::vector<uint8_t> record) {
    indexes_.PrepareForChange(current);
    const int32_t g = indexes_.RecordUpdated(current, r, record.data(), records_.IndexRecord(r));
    records_.Replace(r, std::move(record));
    return g;
  }

  // Declaration order matters: indexes_ is constructed from the other two, and members are
  // constructed in the order they are declared here.
  TTableFile table_;
  TIndexTestTable records_;
  TTableIndexes indexes_;
};

// A string field gets two indexes, "@@" ignoring case and "@" exact, while the integer field gets
// one. The bytes and memo fields get none.
TEST_F(TableIndexesTest, AutoIndexesByFieldType) {
  indexes_.CreateAutoIndexes(true);
  std::vector<std::string> names;
  for (int32_t i = 0; i < indexes_.Count(); ++i) names.push_back(indexes_.Header(i).Name);
  EXPECT_EQ(names, (std::vector<std::string>{"@RecNo", "@@Name", "@Name", "@@Wide", "@Wide",
                                             "@Amount"}));
  EXPECT_EQ(indexes_.Header(0).IndexOptions, 2);  // ixUnique
  // Field number -1 stands for the record id, which is not among the table's fields.
  EXPECT_EQ(indexes_.Header(0).FieldNumbers, std::vector<int32_t>{-1});
  EXPECT_TRUE(indexes_.Header(1).AllCaseInsensitive);
  indexes_.Clear();
  indexes_.CreateAutoIndexes(false);
  // Without automatic field indexes the one on the record id is still made.
  EXPECT_EQ(indexes_.Count(), 1);
}

// Positions follow creation: "@RecNo" is 0, "ByName" 1 and the two temporary indexes 2 and 3,
// which is why the first deletion returns 2.
TEST_F(TableIndexesTest, AddFindAndDeleteIndexes) {
  indexes_.CreateAutoIndexes(false);
  indexes_.AddIndex("ByName", "Name;Amount", {}, "Amount", "");
  EXPECT_TRUE(indexes_.IndexExists("BYNAME"));
  EXPECT_EQ(indexes_.IndexNo("byname"), 1);
  const std::string temporary = indexes_.CreateTemporaryIndex("Amount", "", "");
  // rfind with start position 0 can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(temporary.rfind("$_IDX_", 0), 0u);
  EXPECT_NE(temporary, indexes_.CreateTemporaryIndex("Amount", "", ""));
  EXPECT_EQ(indexes_.Count(), 4);
  EXPECT_EQ(indexes_.DeleteIndex(temporary), 2);

  struct Case {
    std::string name, message;
  };
  for (const Case& c : std::vector<Case>{
           {"", "Error in TQuorDataManager.DeleteIndex - name is empty."},
           {"Nope", "Error in TQuorDataManager.DeleteIndex - index \"Nope\" doesn't exist!"}}) {
    try {
      indexes_.DeleteIndex(c.name);
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  while (indexes_.Count() > 1) indexes_.DeleteIndex(indexes_.Header(indexes_.Count() - 1).Name);
  // The loop above deleted from the end, so the record id index is the one left, and asking for
  // its deletion must raise.
  try {
    indexes_.DeleteIndex("@RecNo");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TQuorDataManager.DeleteIndex - last index deleted!");
  }
}

// A table of 5 records taking 150 fast updates keeps only its current index
// in order; the others are sorted again at the next change once the table
// has grown past 10 records.
TEST_F(TableIndexesTest, BurstsOnSmallTablesKeepOnlyTheCurrentIndex) {
  // The clock stands still unless advanced, so the 150 updates below fall at one moment and count
  // as a burst.
  ManualClock clock;
  indexes_.CreateAutoIndexes(true);
  const int32_t current = indexes_.IndexNo("@Amount");
  for (uint32_t id = 1; id <= 5; ++id) AddRecord(current, Record(id, "n" + std::to_string(id), 0));
  for (int i = 0; i < 150; ++i) {
    const int32_t r = i % 5;
    // The id stays r + 1 while the amount falls from 150 to 1. From the sixth update on, the new
    // amount is below the other four, so the record has to move to the front of the current index.
    UpdateRecord(current, r, Record(r + 1, "u" + std::to_string(i), 150 - i));
  }
  for (int32_t i = 0; i < indexes_.Count(); ++i) {
    EXPECT_EQ(indexes_.Array(i).Sorted(), i == current) << indexes_.Header(i).Name;
  }
  // Seven more records make 12, past the limit of 10. The pause and the thirteenth record then
  // give the indexes the change at which they are sorted again.
  for (uint32_t id = 6; id <= 12; ++id) AddRecord(current, Record(id, "a", 1));
  clock.Advance(5000);
  AddRecord(current, Record(13, "b", 2));
  for (int32_t i = 0; i < indexes_.Count(); ++i) {
    ASSERT_TRUE(indexes_.Array(i).Sorted()) << indexes_.Header(i).Name;
    EXPECT_EQ(indexes_.Array(i).Count(), 13);
    EXPECT_TRUE(indexes_.Array(i).IsInKeyOrder(indexes_.Order(i)));
  }
}

// The counterpart of the burst: with 1000 ticks between updates, even a table of 3 records keeps
// its six automatic indexes sorted through 120 changes.
TEST_F(TableIndexesTest, SlowChangesKeepEveryIndex) {
  ManualClock clock;
  indexes_.CreateAutoIndexes(true);
  for (uint32_t id = 1; id <= 3; ++id) AddRecord(0, Record(id, "x", 0));
  for (int i = 0; i < 120; ++i) {
    clock.Advance(1000);
    UpdateRecord(0, i % 3, Record(static_cast<uint32_t>(i % 3 + 1), "y" + std::to_string(i), i));
  }
  for (int32_t i = 0; i < indexes_.Count(); ++i) EXPECT_TRUE(indexes_.Array(i).Sorted());
}

// The result of upkeep is a position in the current index, here number 0 since no automatic
// indexes are made. With -1 as the current index there is no position to give, and the result is
// -1.
TEST_F(TableIndexesTest, UpkeepResultsForTheCurrentIndex) {
  indexes_.AddIndex("ByAmount", "Amount", {}, "", "");
  EXPECT_EQ(AddRecord(0, Record(1, "a", 30)), 0);
  EXPECT_EQ(AddRecord(0, Record(2, "b", 10)), 0);
  EXPECT_EQ(AddRecord(0, Record(3, "c", 20)), 1);  // order: 10 20 30
  EXPECT_EQ(AddRecord(-1, Record(4, "d", 40)), -1);
  // Record 1 (10) moves to the end: insertion point 4 counted before the move.
  EXPECT_EQ(UpdateRecord(0, 1, Record(2, "b", 50)), 4);
  // The key is the same, so nothing moves and the result is the real position: in 20 30 40 50 the
  // record stands at 3.
  EXPECT_EQ(UpdateRecord(0, 1, Record(2, "b", 50)), 3);  // unchanged
  EXPECT_EQ(UpdateRecord(0, 1, Record(2, "b", 5)), 0);
  // Deleting record 0 (30): the last record (40) stood at position 3.
  indexes_.PrepareForChange(0);
  // The order before the deletion is 5 20 30 40, held by records 1, 2, 0 and 3.
  EXPECT_EQ(indexes_.RecordDeleted(0, 0), 3);
  records_.Delete(0);
  // The last record takes over the number of the deleted one, so the entry for amount 40 changes
  // from 3 to 0 and the array reads 5 20 40.
  EXPECT_EQ(indexes_.Array(0).ToVector(), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(indexes_.FindIndexPosition(0, 0), 2);
}

// A loaded array is taken when it is a permutation of the records, without
// reading them (the file's counter tells whether it is current); anything
// else is sorted again from the records.
// A bulk fill with deferred upkeep sorts each index once at the end and
// ends with the arrays that upkeep record by record gives: records of equal
// keys (names differing in case only, equal amounts) in record order, and
// descending and case-sensitive orders alike.
TEST_F(TableIndexesTest, DeferredFillEndsWithTheArraysOfUpkeepRecordByRecord) {
  // The 13 names are added in three rounds, giving 39 records with many equal keys; the amounts
  // cycle through 0 to 3.
  const char* names[] = {"b", "A", "a", "B", "c", "a", "C", "b", "A", "d", "a", "c", "B"};
  auto fill = [&](TIndexTestTable& records, TTableIndexes& indexes, bool deferred) {
    indexes.CreateAutoIndexes(false);
    indexes.AddIndex("ByName", "Name", {ixCaseInsensitive}, "", "");
    indexes.AddIndex("ByAmountDesc", "Amount;Name", {}, "Amount", "");
    indexes.AddIndex("ByNameExact", "Name", {}, "", "");
    if (deferred) indexes.BeginDeferredUpkeep();
    uint32_t id = 0;
    for (int round = 0; round < 3; ++round) {
      for (const char* name : names) {
        auto record = records.NewRecord(++id);
        records.SetString(record, kName, name);
        records.Set<int32_t>(record, kAmount, static_cast<int32_t>(id % 4));
        // No index is current during the fill, hence -1 here and in RecordAdded.
        indexes.PrepareForChange(-1);
        const int32_t r = records.IndexRecordCount();
        records.Append(record);
        indexes.RecordAdded(-1, r, record.data());
      }
    }
    if (deferred) {
      EXPECT_FALSE(indexes.Array(1).Sorted()) << "kept in order record by record";
      indexes.EndDeferredUpkeep(true);
    }
  };
  fill(records_, indexes_, false);
  // A second table of the same fields, so that the two fills share no records and differ only in
  // how upkeep is done.
  TIndexTestTable records(records_.fields());
  TTableIndexes deferred(table_, records);
  fill(records, deferred, true);
  ASSERT_EQ(deferred.Count(), indexes_.Count());
  for (int32_t i = 0; i < indexes_.Count(); ++i) {
    SCOPED_TRACE(indexes_.Header(i).Name);
    EXPECT_TRUE(deferred.Array(i).Sorted());
    // Comparing record numbers, not keys, is stricter than a sort check: it also catches equal
    // keys placed in a different order.
    EXPECT_EQ(deferred.Array(i).ToVector(), indexes_.Array(i).ToVector());
  }
  EXPECT_FALSE(deferred.DeferredUpkeep());
}

// Random records with level keys, nulls and names that differ in case
// only, changed at random: every index built by one sort of the final
// records (AddIndex afterwards, or a fill whose upkeep was deferred apart
// from the unique index) holds the very array that upkeep record by record
// ends with.
TEST_F(TableIndexesTest, IndexesSortedOnceEqualUpkeepRecordByRecord) {
  const char* names[] = {"ab", "Ab", "AB", "b", "B", "", "abc", "\xc3\xa9", "E"};
  // The fixed seed makes a failure repeatable. Taking the remainder instead of using a standard
  // distribution keeps the choices the same across standard libraries.
  std::mt19937 random(20261213);
  auto pick = [&](int n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  // About one value in five or six is left null, and the rest come from very small sets (amounts 0
  // to 3, two wide strings), so that ties are frequent.
  auto random_record = [&](uint32_t id) {
    auto record = records_.NewRecord(id);
    if (pick(6) != 0) records_.SetString(record, kName, names[pick(9)]);
    if (pick(6) != 0) records_.SetWide(record, kWide, pick(2) ? u"Ab" : u"aB");
    if (pick(5) != 0) records_.Set<int32_t>(record, kAmount, pick(4));
    return record;
  };
  auto add_indexes = [](TTableIndexes& indexes) {
    indexes.CreateAutoIndexes(false);
    indexes.AddIndex("NameNoCase", "Name", {ixCaseInsensitive}, "", "");
    indexes.AddIndex("NameDesc", "Name", {}, "Name", "");
    indexes.AddIndex("WideAmount", "Wide;Amount", {}, "Amount", "Wide");
    indexes.AddIndex("AmountName", "Amount;Name", {}, "", "");
  };
  add_indexes(indexes_);
  uint32_t id = 0;
  for (int step = 0; step < 600; ++step) {
    const int32_t count = records_.IndexRecordCount();
    // Until there are 20 records, steps only add. After that three in five add, one updates and
    // one deletes, so the table grows by about two records in five steps and passes 100 well
    // before step 600.
    const int32_t what = count < 20 ? 0 : pick(5);
    if (what <= 2) {
      AddRecord(0, random_record(++id));
    } else if (what == 3) {
      const int32_t r = pick(count);
      // The record keeps its id; a new random one could clash in the unique record id index.
      UpdateRecord(0, r, random_record(records_.layout().RecordId(records_.IndexRecord(r))));
    } else {
      const int32_t r = pick(count);
      indexes_.PrepareForChange(0);
      // The indexes hear of the deletion while the record can still be read; only then is it
      // removed.
      indexes_.RecordDeleted(0, r);
      records_.Delete(r);
    }
  }
  ASSERT_GT(records_.IndexRecordCount(), 100);

  // The same records, indexed afterwards.
  TTableIndexes sorted(table_, records_);
  // The records are already there, so each AddIndex sorts them once.
  add_indexes(sorted);
  // The same records added to an empty table with deferred upkeep.
  TIndexTestTable filled(records_.fields());
  TTableIndexes deferred(table_, filled);
  add_indexes(deferred);
  {
    TDeferredIndexUpkeep bulk(deferred, true);
    for (int32_t r = 0; r < records_.IndexRecordCount(); ++r) {
      const uint8_t* record = records_.IndexRecord(r);
      deferred.PrepareForChange(-1);
      // The image is copied whole, id and null flags included, in record number order, so that
      // record r is the same in both tables.
      filled.Append(std::vector<uint8_t>(record, record + records_.layout().RecordSize()));
      deferred.RecordAdded(-1, r, filled.IndexRecord(r));
    }
    EXPECT_TRUE(deferred.Array(0).Sorted()) << "the unique index is kept for key checks";
    EXPECT_FALSE(deferred.Array(1).Sorted());
    bulk.Finish();
  }
  for (int32_t i = 0; i < indexes_.Count(); ++i) {
    SCOPED_TRACE(indexes_.Header(i).Name);
    const std::vector<int32_t> expected = indexes_.Array(i).ToVector();
    EXPECT_TRUE(indexes_.Array(i).IsInKeyOrder(indexes_.Order(i)));
    EXPECT_EQ(sorted.Array(i).ToVector(), expected);
    EXPECT_EQ(deferred.Array(i).ToVector(), expected);
  }
}

// A fill that stops part-way leaves the deferred indexes unsorted; they are
// sorted from the records when next used.
TEST_F(TableIndexesTest, AnUnfinishedFillIsSortedWhenNextUsed) {
  indexes_.CreateAutoIndexes(false);
  indexes_.AddIndex("ByAmount", "Amount", {}, "", "");
  {
    // The scope ends without Finish: deferral is switched off, but the indexes put off are not
    // sorted.
    TDeferredIndexUpkeep bulk(indexes_, true);
    for (uint32_t id = 1; id <= 30; ++id) AddRecord(-1, Record(id, "n", static_cast<int32_t>(id % 7)));
  }
  EXPECT_FALSE(indexes_.DeferredUpkeep());
  EXPECT_FALSE(indexes_.Array(1).Sorted());
  // Ids 7, 14, 21 and 28 share the lowest amount, and the earliest record, number 6, comes first.
  // The lookup has to sort the index to find that.
  EXPECT_EQ(indexes_.FindIndexPosition(1, 6), 0);  // id 7, amount 0
  EXPECT_TRUE(indexes_.Array(1).IsInKeyOrder(indexes_.Order(1)));
}

TEST_F(TableIndexesTest, LoadedArraysAreUsedWhenTheyArePermutations) {
  // Amounts run 9, 8, 7, 6 for records 0 to 3, so the true order is 3, 2, 1, 0.
  for (uint32_t id = 1; id <= 4; ++id) records_.Append(Record(id, "n", static_cast<int32_t>(10 - id)));
  auto header = [&](const char* name) {
    return MakeIndexHeader(name, "Amount", {}, "", "", table_.Fields, "RecNo", 4.5, {});
  };
  EXPECT_TRUE(indexes_.AddLoadedIndex(header("good"), std::vector<int32_t>{3, 2, 1, 0}));
  EXPECT_TRUE(indexes_.AddLoadedIndex(header("as stored"), std::vector<int32_t>{0, 1, 3, 2}));
  EXPECT_FALSE(indexes_.AddLoadedIndex(header("twice"), std::vector<int32_t>{3, 3, 1, 0}));
  EXPECT_FALSE(indexes_.AddLoadedIndex(header("out of range"), std::vector<int32_t>{3, 2, 1, 4}));
  EXPECT_FALSE(indexes_.AddLoadedIndex(header("short"), std::vector<int32_t>{1, 0}));
  const std::vector<int32_t> sorted{3, 2, 1, 0};
  EXPECT_EQ(indexes_.Array(0).ToVector(), sorted);
  // Out of key order, yet kept as loaded, since it holds each record number once. The three
  // refused arrays are still added as indexes, sorted from the records.
  EXPECT_EQ(indexes_.Array(1).ToVector(), (std::vector<int32_t>{0, 1, 3, 2}));
  for (int32_t i = 2; i < indexes_.Count(); ++i) EXPECT_EQ(indexes_.Array(i).ToVector(), sorted);
}

TEST_F(TableIndexesTest, BuildProgress) {
  for (uint32_t id = 1; id <= 100; ++id) records_.Append(Record(id, "n", static_cast<int32_t>(id % 7)));
  std::vector<std::tuple<bool, bool, double>> calls;
  indexes_.SetProgress([&](bool start, bool finish, double percent) {
    calls.emplace_back(start, finish, percent);
  });
  indexes_.AddIndex("Quiet", "Amount", {}, "", "");
  EXPECT_TRUE(calls.empty());  // progress is suppressed until a table asks for it
  indexes_.SetSuppressIndexProgress(false);
  indexes_.AddIndex("Shown", "Name", {}, "", "");
  // At least a start call, one step between and a finish call.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), std::make_tuple(true, false, 0.0));
  EXPECT_EQ(calls.back(), std::make_tuple(false, true, 100.0));
  // The bounds leave out the first and last calls; i + 1 on the left avoids subtracting from an
  // unsigned size.
  for (size_t i = 1; i + 1 < calls.size(); ++i) {
    EXPECT_FALSE(std::get<0>(calls[i]) || std::get<1>(calls[i]));
    EXPECT_LE(std::get<2>(calls[i - 1]), std::get<2>(calls[i]));
  }
  calls.clear();
  indexes_.RebuildIndexes();
  // A rebuild reports just one finishing call, although there are two indexes.
  EXPECT_EQ(calls, (std::vector<std::tuple<bool, bool, double>>{{false, true, 100.0}}));
  EXPECT_FALSE(indexes_.SuppressIndexProgress());
}

}  // namespace
}  // namespace vl
