#include "engine/index_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "base/collation.h"
#include "base/tests/memory_test_file.h"
#include "engine/stored_bytes.h"
#include "engine/tests/index_test_table.h"

namespace vl {
namespace {

using testing::TFaultyTestFile;
using testing::TIndexTestTable;
using testing::TMemoryTestFile;

enum Field { kName, kAmount };

class IndexFileTest : public ::testing::Test {
 protected:
  IndexFileTest()
      : records_({MakeFieldHeader("Name", ftString, 8, false),
                  MakeFieldHeader("Amount", ftInteger, 0, false)}) {}

  void SetUp() override {
    InitCollation("en_US");
    table_.Fields = records_.fields();
    table_.Layout = records_.layout();
    table_.Header.RecordIdFieldName = "RecNo";
    table_.Header.FieldCount = 2;
    table_.Header.ChangeCounter = 77;
  }

  // n records whose names run in the opposite order of their ids, with
  // pairs of level amounts.
  void AddRecords(int n) {
    for (int i = 0; i < n; ++i) {
      auto record = records_.NewRecord(static_cast<uint32_t>(i + 1));
      records_.SetString(record, kName, std::string(1, static_cast<char>('z' - i % 26)) + std::to_string(i));
      records_.Set<int32_t>(record, kAmount, i / 2);
      records_.Append(std::move(record));
    }
    table_.Header.RecordCount = n;
  }

  // The indexes of a table as CreateTable leaves them, saved.
  std::unique_ptr<TTableIndexes> Saved(TAbstractFile& idx) {
    auto indexes = std::make_unique<TTableIndexes>(table_, records_);
    indexes->CreateAutoIndexes(true);
    indexes->AddIndex("User", "Amount;Name", {ixDescending}, "", "");
    indexes->CreateTemporaryIndex("Name", "", "");
    SaveIndexes(idx, table_, *indexes, file_header_);
    return indexes;
  }

  void ExpectSound(TTableIndexes& indexes) {
    for (int32_t i = 0; i < indexes.Count(); ++i) {
      ASSERT_TRUE(indexes.Array(i).Sorted());
      ASSERT_EQ(indexes.Array(i).Count(), records_.IndexRecordCount());
      EXPECT_TRUE(indexes.Array(i).IsInKeyOrder(indexes.Order(i))) << indexes.Header(i).Name;
    }
  }

  std::vector<std::string> Names(const TTableIndexes& indexes) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < indexes.Count(); ++i) names.push_back(indexes.Header(i).Name);
    return names;
  }

  TTableFile table_;
  TIndexTestTable records_;
  TIndexFileHeader file_header_;
};

TEST_F(IndexFileTest, LayoutOfTheFile) {
  AddRecords(1000);
  TMemoryTestFile idx;
  auto indexes = Saved(idx);
  // "@RecNo", "@@Name", "@Name", "@Amount", "User", and the temporary one.
  ASSERT_EQ(indexes->Count(), 6);
  const auto& b = idx.bytes();
  const size_t one_field = 256 + 4 + 4 + 1 + 1 + 3;
  const size_t headers = 4 * one_field + (256 + 4 + 8 + 1 + 1 + 3);
  ASSERT_EQ(b.size(), 16 + headers + 5 * 4000u);
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 0), 77);
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 4), 5);
  EXPECT_EQ(stored::Get<double>(b.data(), 8), 4.5);
  // "@@Name": name, one field (0), bits, all-case-insensitive, options 8.
  const uint8_t* h = b.data() + 16 + one_field;
  EXPECT_EQ(h[0], 6);
  EXPECT_EQ(std::string(h + 1, h + 7), "@@Name");
  EXPECT_EQ(stored::Get<int32_t>(h, 256), 1);
  EXPECT_EQ(stored::Get<int32_t>(h, 260), 0);
  EXPECT_EQ(h[264], 0xFF);
  EXPECT_EQ(h[265], 0x01);
  EXPECT_EQ(h[266], 1);
  EXPECT_EQ(h[267], 0);
  EXPECT_EQ(h[268], 8);
  // The first array is the record-id index: ids 1..1000 are records 0..999.
  const size_t arrays = 16 + headers;
  for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(stored::Get<int32_t>(b.data(), arrays + 4 * i), i);
  EXPECT_EQ(file_header_.ChangeCounter, 77);
  EXPECT_EQ(file_header_.IndexCount, 5);
}

TEST_F(IndexFileTest, CurrentArraysAreTakenAsStored) {
  AddRecords(40);
  TMemoryTestFile idx;
  auto saved = Saved(idx);
  // Reverse the tie order of level amounts in the stored "@Amount" array:
  // still in key order, so it is taken as it stands.
  auto& b = idx.bytes();
  const size_t array = b.size() - 2 * 160;  // "@Amount" comes before "User"
  for (int32_t i = 0; i < 40; i += 2) {
    const int32_t a = stored::Get<int32_t>(b.data(), array + 4 * i);
    const int32_t c = stored::Get<int32_t>(b.data(), array + 4 * (i + 1));
    stored::Put<int32_t>(b.data(), array + 4 * i, c);
    stored::Put<int32_t>(b.data(), array + 4 * (i + 1), a);
  }
  TTableIndexes loaded(table_, records_);
  TIndexFileHeader header = LoadIndexes(idx, table_, loaded, false);
  EXPECT_EQ(header.ChangeCounter, 77);
  EXPECT_EQ(Names(loaded), (std::vector<std::string>{"@RecNo", "@@Name", "@Name", "@Amount", "User"}));
  for (int32_t i = 0; i < loaded.Count(); ++i) EXPECT_EQ(loaded.Header(i), saved->Header(i));
  ExpectSound(loaded);
  EXPECT_EQ(loaded.Array(3).At(0), 1);
  EXPECT_EQ(loaded.Array(4).ToVector(), saved->Array(4).ToVector());

  // A changed counter makes every array stale: sorted again, ties by id.
  table_.Header.ChangeCounter = 78;
  LoadIndexes(idx, table_, loaded, false);
  ExpectSound(loaded);
  EXPECT_EQ(loaded.Array(3).At(0), 0);
  EXPECT_EQ(Names(loaded).size(), 5u);
}

// Arrays that are no permutation, or cut short, are sorted again; a header
// that cannot be right makes the whole file unreadable, and the report
// names what the rebuilt file lost.
TEST_F(IndexFileTest, DamagedFilesAreRebuilt) {
  AddRecords(30);
  TMemoryTestFile idx;
  Saved(idx);
  const auto sound = idx.bytes();
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::vector<std::string> names;
    int32_t unread;  // stored headers not read; -1: the file was not rebuilt
    std::vector<std::string> lost = {};
  };
  const std::vector<std::string> all = {"@RecNo", "@@Name", "@Name", "@Amount", "User"};
  const std::vector<std::string> automatic = {"@RecNo", "@@Name", "@Name", "@Amount"};
  const std::vector<Case> cases = {
      {"duplicate entry", [](auto& b) { stored::Put<int32_t>(b.data(), b.size() - 8, 0); }, all, -1},
      {"entry out of range", [](auto& b) { stored::Put<int32_t>(b.data(), b.size() - 4, 30); }, all, -1},
      {"arrays cut", [](auto& b) { b.resize(b.size() - 50); }, all, -1},
      {"no arrays", [](auto& b) { b.resize(16 + 4 * 269 + 273); }, all, -1},
      {"field count 0", [](auto& b) { stored::Put<int32_t>(b.data(), 16 + 256, 0); }, {"@RecNo"}, 5},
      {"field number", [](auto& b) { stored::Put<int32_t>(b.data(), 16 + 2 * 269 + 260, 9); }, automatic, 3},
      {"empty name", [](auto& b) { b[16 + 2 * 269] = 0; }, automatic, 3},
      {"headers cut", [](auto& b) { b.resize(16 + 4 * 269 + 100); }, automatic, 1},
      {"ten bytes", [](auto& b) { b.resize(10); }, {"@RecNo"}, 0},
      {"index count 0", [](auto& b) { stored::Put<int32_t>(b.data(), 4, 0); }, {"@RecNo"}, 0},
      {"index count huge", [](auto& b) { stored::Put<int32_t>(b.data(), 4, 0x7FFFFFFF); }, automatic,
       0x7FFFFFFF - 5, {"User"}},
  };
  for (const Case& c : cases) {
    idx.bytes() = sound;
    c.damage(idx.bytes());
    TTableIndexes loaded(table_, records_);
    TIndexLoadReport report;
    LoadIndexes(idx, table_, loaded, false, &report);
    EXPECT_EQ(Names(loaded), c.names) << c.what;
    ExpectSound(loaded);
    EXPECT_EQ(report.Rebuilt, c.unread >= 0) << c.what;
    EXPECT_EQ(report.ArraysCurrent, c.unread < 0) << c.what;
    EXPECT_EQ(report.UnreadHeaders, std::max(c.unread, 0)) << c.what;
    EXPECT_EQ(report.LostIndexNames, c.lost) << c.what;
    // Whatever was rebuilt from scratch was saved and now reads back whole.
    TTableIndexes again(table_, records_);
    LoadIndexes(idx, table_, again, true, &report);
    EXPECT_EQ(Names(again), c.names) << c.what;
    EXPECT_FALSE(report.Rebuilt) << c.what;
  }
}

// Marking the file stale makes current arrays stale without losing the
// definitions; the next save makes them current again.
TEST_F(IndexFileTest, MarkedFilesReadAsStaleUntilTheNextSave) {
  AddRecords(12);
  TMemoryTestFile idx;
  auto saved = Saved(idx);
  MarkIndexesStale(idx, table_);
  TTableIndexes loaded(table_, records_);
  TIndexLoadReport report;
  LoadIndexes(idx, table_, loaded, true, &report);
  EXPECT_FALSE(report.ArraysCurrent);
  EXPECT_FALSE(report.Rebuilt);
  EXPECT_EQ(Names(loaded).size(), 5u);
  ExpectSound(loaded);
  SaveIndexes(idx, table_, *saved, file_header_);
  LoadIndexes(idx, table_, loaded, true, &report);
  EXPECT_TRUE(report.ArraysCurrent);
  // Nor at the counter's largest value, whose next value is its complement.
  table_.Header.ChangeCounter = INT32_MAX;
  SaveIndexes(idx, table_, *saved, file_header_);
  MarkIndexesStale(idx, table_);
  table_.Header.ChangeCounter = INT32_MIN;  // one change later
  LoadIndexes(idx, table_, loaded, true, &report);
  EXPECT_FALSE(report.ArraysCurrent);
}

TEST_F(IndexFileTest, ReadOnlyTablesLeaveTheFileAlone) {
  AddRecords(5);
  TMemoryTestFile idx;
  idx.bytes().assign(10, 0xAB);
  TTableIndexes loaded(table_, records_);
  LoadIndexes(idx, table_, loaded, true);
  EXPECT_EQ(Names(loaded), std::vector<std::string>{"@RecNo"});
  EXPECT_EQ(idx.bytes(), std::vector<uint8_t>(10, 0xAB));
  ExpectSound(loaded);
}

// A save stopped at any write leaves a file that reads as stale (and is
// sorted again), never arrays that are taken for current.
TEST_F(IndexFileTest, TornSavesAreNeverTrusted) {
  AddRecords(20);
  for (int64_t n = 1; n <= 3; ++n) {
    for (auto fault : {TFaultyTestFile::Fault::kShort, TFaultyTestFile::Fault::kRaise}) {
      TFaultyTestFile idx;
      Saved(idx);
      table_.Header.ChangeCounter = 500;  // records changed since
      TTableIndexes indexes(table_, records_);
      indexes.CreateAutoIndexes(false);
      idx.FailWrite(n, fault);
      try {
        SaveIndexes(idx, table_, indexes, file_header_);
      } catch (const Exception&) {
      }
      idx.Heal();
      // Garble the arrays the torn save may have left behind.
      const size_t arrays = idx.bytes().size() >= 80 ? idx.bytes().size() - 80 : 0;
      for (size_t i = arrays; i < idx.bytes().size(); ++i) idx.bytes()[i] = 0;
      TTableIndexes loaded(table_, records_);
      const TIndexFileHeader header = LoadIndexes(idx, table_, loaded, true);
      ExpectSound(loaded);
      if (header.ChangeCounter == 500) {
        // Only a save that completed reports the table's counter.
        EXPECT_GT(n, 2) << static_cast<int>(fault);
      }
      table_.Header.ChangeCounter = 77;
    }
  }
}

TEST_F(IndexFileTest, SaveIfChangedComparesTheStoredCounter) {
  AddRecords(3);
  TFaultyTestFile idx;
  auto indexes = Saved(idx);
  const int64_t writes = idx.writes();
  SaveIndexesIfChanged(idx, table_, *indexes, file_header_);
  EXPECT_EQ(idx.writes(), writes);
  table_.Header.ChangeCounter = 90;
  SaveIndexesIfChanged(idx, table_, *indexes, file_header_);
  EXPECT_GT(idx.writes(), writes);
  EXPECT_EQ(stored::Get<int32_t>(idx.bytes().data(), 0), 90);
  TFaultyTestFile empty;
  SaveIndexesIfChanged(empty, table_, *indexes, file_header_);
  EXPECT_EQ(stored::Get<int32_t>(empty.bytes().data(), 0), 90);
}

// Counts the bytes written, so that a test can tell a save of a few
// entries from a rewrite of the whole file.
class TCountingTestFile : public TFaultyTestFile {
 public:
  int64_t Write(const void* buffer, int64_t count) override {
    written_ += count;
    return TFaultyTestFile::Write(buffer, count);
  }
  int64_t written() const { return written_; }

 private:
  int64_t written_ = 0;
};

// After updates (which move records inside each index but keep the count
// and the definitions) a save writes only the stretches that moved, and
// leaves the file byte for byte as a whole save would; anything else, or a
// file that does not fit, is written whole.
TEST_F(IndexFileTest, SavesAfterUpdatesWriteOnlyWhatMoved) {
  AddRecords(300);
  auto whole_save = [&](TTableIndexes& indexes) {
    TMemoryTestFile fresh;
    TIndexFileHeader header;
    SaveIndexes(fresh, table_, indexes, header);
    return fresh.bytes();
  };
  auto update = [&](TTableIndexes& indexes, int32_t rec_no, const std::string& name, int32_t amount) {
    auto record = records_.NewRecord(static_cast<uint32_t>(rec_no + 1));
    records_.SetString(record, kName, name);
    records_.Set<int32_t>(record, kAmount, amount);
    indexes.RecordUpdated(-1, rec_no, record.data(), records_.IndexRecord(rec_no));
    records_.Replace(rec_no, std::move(record));
  };
  TCountingTestFile idx;
  auto indexes = Saved(idx);
  const int64_t file_size = static_cast<int64_t>(idx.bytes().size());

  // Loaded arrays count as stored as well as saved ones do.
  for (const bool reload : {false, true}) {
    if (reload) {
      indexes = std::make_unique<TTableIndexes>(table_, records_);
      LoadIndexes(idx, table_, *indexes, false);
    }
    update(*indexes, 100, "d1000", 50);  // past its neighbour: moves one place
    update(*indexes, 7, "s7", 3);       // its own key again: moves nowhere
    table_.Header.ChangeCounter += 1;
    MarkIndexesStale(idx, table_);
    const int64_t before = idx.written();
    SaveIndexesIfChanged(idx, table_, *indexes, file_header_);
    EXPECT_LT(idx.written() - before, file_size / 10) << reload;
    EXPECT_EQ(idx.bytes(), whole_save(*indexes)) << reload;
    EXPECT_EQ(file_header_.ChangeCounter, table_.Header.ChangeCounter);
  }

  // A record added changes the count: the file is written whole.
  auto added = records_.NewRecord(301);
  records_.SetString(added, kName, "b");
  records_.Append(added);
  table_.Header.RecordCount = 301;
  indexes->RecordAdded(-1, 300, added.data());
  table_.Header.ChangeCounter += 1;
  int64_t before = idx.written();
  SaveIndexesIfChanged(idx, table_, *indexes, file_header_);
  EXPECT_GT(idx.written() - before, file_size);
  EXPECT_EQ(idx.bytes(), whole_save(*indexes));

  // Definitions that differ from the stored headers: written whole too.
  update(*indexes, 3, "a", 1);
  indexes->DeleteIndex("User");
  table_.Header.ChangeCounter += 1;
  before = idx.written();
  SaveIndexesIfChanged(idx, table_, *indexes, file_header_);
  EXPECT_GT(idx.written() - before, file_size / 2);
  EXPECT_EQ(idx.bytes(), whole_save(*indexes));

  // Stopped at any write, the save leaves a file that reads as stale.
  for (int64_t n = 1; n <= 3; ++n) {
    update(*indexes, static_cast<int32_t>(10 + n), "c" + std::to_string(n), 0);
    table_.Header.ChangeCounter += 1;
    MarkIndexesStale(idx, table_);
    idx.FailWrite(n, TFaultyTestFile::Fault::kRaise);
    try {
      SaveIndexesIfChanged(idx, table_, *indexes, file_header_);
    } catch (const Exception&) {
    }
    idx.Heal();
    TTableIndexes loaded(table_, records_);
    TIndexLoadReport report;
    LoadIndexes(idx, table_, loaded, true, &report);
    EXPECT_FALSE(report.ArraysCurrent) << n;
    ExpectSound(loaded);
    // The arrays were left as they were before: the next save writes them.
    SaveIndexesIfChanged(idx, table_, *indexes, file_header_);
    EXPECT_EQ(idx.bytes(), whole_save(*indexes)) << n;
  }
}

}  // namespace
}  // namespace vl
