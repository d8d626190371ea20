/*
 * Tests the record cache TtvRecordsArray against a small table that plays its owner. The table
 * feeds the cache from three places, a memory file, a write log and the record count, and applies
 * each change to cache and log alike, so a record dropped from the cache can be read back. A long
 * random run compares reads with a plain vector under several memory budgets, with and without a
 * record cipher. The shorter tests fix single rules: pinning, freeing of emptied pages, errors
 * kept per record, page sizes and the number of file reads.
 */
#include "base/records_array.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/buffer_log_array.h"
#include "base/records_owner.h"
#include "base/tests/memory_test_file.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/memory_status.h"

namespace vl {
namespace {

using Record = std::vector<uint8_t>;

// Records start behind this header; Store and the log must use the same offset, or file and log
// would disagree on where a record lies.
constexpr int64_t kHeaderSize = 64;

// A table as its data manager keeps it: a data file, a write log, an
// optional record cipher (a byte-wise xor), and the cache over them. Every
// change goes to the cache as plain bytes and to the log as stored bytes.
class TestTable : public TRecordsOwner {
 public:
  TestTable(int32_t record_size, bool encrypted, int32_t hint = -1)
      : record_size_(record_size), encrypted_(encrypted), hint_(hint) {}

  int32_t RecordSize() const override { return record_size_; }
  int64_t HeaderSize() const override { return kHeaderSize; }
  int32_t RecordCount() const override { return count_; }
  int32_t RecordCountHint() const override { return hint_; }
  // Null while the files are closed, which makes the cache call OpenFilesAtDesignTime before it
  // reads.
  TAbstractFile* DataFile() override { return files_open_ ? &file_ : nullptr; }
  const TtvBufferLogArray* BufferLog() const override { return &log_; }
  bool DecodesRecords() const override { return encrypted_; }
  // Deciphers in place first, so the failure test sees the plain first byte.
  void DecodeRecord(uint8_t* record) override {
    Xor(record);
    if (failing_first_byte_ >= 0 && record[0] == failing_first_byte_) {
      throw Exception("bad record check");
    }
  }
  // Deciphering fails for records whose plain first byte is this value.
  void FailDeciphering(int first_byte) { failing_first_byte_ = first_byte; }
  void OpenFilesAtDesignTime() override {
    files_open_ = true;
    ++design_time_opens_;
  }
  void CloseFilesAtDesignTime() override { files_open_ = false; }

  // The new cache is built before the old one is destroyed. Pins and record pointers belong to the
  // old cache and end with it, so release them before reopening.
  void OpenCache(bool small) { cache_ = std::make_unique<TtvRecordsArray>(*this, small); }
  TtvRecordsArray& cache() { return *cache_; }

  // The count goes up last: during both calls count_ is still the number the new record will get.
  void Append(const Record& plain) {
    cache_->AppendRecord(plain.data());
    Log(count_, plain);
    ++count_;
  }
  void Update(int32_t rec_no, const Record& plain) {
    // GetRecordPtr gives a writable place inside the cached page, so this changes the cache
    // directly; `plain` must not be longer than a record.
    std::memcpy(cache_->GetRecordPtr(rec_no), plain.data(), plain.size());
    Log(rec_no, plain);
  }
  // moved: the plain image of the last record, which takes rec_no's place.
  void Delete(int32_t rec_no, const Record& moved) {
    // The count goes down first, so the cache sees the new count and count_ is the number of the
    // former last record. Deleting 1 of 5 records makes it 4: record 4 moves to place 1 and is
    // logged there. Deleting record 4 itself moves nothing and logs nothing.
    --count_;
    cache_->DeleteRecord(rec_no);
    if (rec_no != count_) Log(rec_no, moved);
  }
  // Returns a copy, because a later call may reuse the page the pointer leads into.
  Record Read(int32_t rec_no) {
    const uint8_t* p = cache_->GetRecordPtr(rec_no);
    return Record(p, p + record_size_);
  }

  // Writes plain records straight to the file, as a table already stored.
  void Store(const std::vector<Record>& records) {
    for (size_t i = 0; i < records.size(); ++i) {
      Record stored = records[i];
      if (encrypted_) Xor(stored.data());
      // The offset is computed in 64 bits; record 2 of 24 bytes lies at 64 + 48 = 112. Cache and
      // log are bypassed, so the tests call Store before they open the cache.
      file_.Seek(kHeaderSize + static_cast<int64_t>(i) * record_size_, TAbstractFile::soBeginning);
      file_.Write(stored.data(), record_size_);
    }
    count_ = static_cast<int32_t>(records.size());
  }

  // Sets the count without writing anything, so a test can claim records that neither file nor log
  // holds.
  void SetCount(int32_t count) { count_ = count; }
  void CloseFiles() { files_open_ = false; }
  bool FilesOpen() const { return files_open_; }
  int design_time_opens() const { return design_time_opens_; }
  TtvBufferLogArray& log() { return log_; }
  testing::TMemoryTestFile& file() { return file_; }

 private:
  void Log(int32_t rec_no, const Record& plain) {
    Record stored = plain;
    if (encrypted_) Xor(stored.data());
    log_.AddEntry(stored.data(), record_size_, rec_no);
  }
  // Xor with a fixed byte per position undoes itself, so the same routine enciphers and deciphers.
  // The key bytes begin 0x5A, 0x79 and wrap at 256.
  void Xor(uint8_t* record) const {
    for (int32_t i = 0; i < record_size_; ++i) record[i] ^= static_cast<uint8_t>(0x5A + 31 * i);
  }

  int32_t record_size_;
  bool encrypted_;
  int32_t hint_;
  int32_t count_ = 0;
  bool files_open_ = true;
  int design_time_opens_ = 0;
  // -1 turns the failure off, as no byte is negative.
  int failing_first_byte_ = -1;
  testing::TMemoryTestFile file_;
  // Member order matters: the log takes the address of file_, so the file comes first, and cache_
  // comes last so that it is destroyed before the log and file it reads from.
  TtvBufferLogArray log_{&file_, nullptr, 512, kHeaderSize};
  std::unique_ptr<TtvRecordsArray> cache_;
};

Record RandomRecord(std::mt19937& rng, int32_t size) {
  Record r(static_cast<size_t>(size));
  for (uint8_t& b : r) b = static_cast<uint8_t>(rng());
  return r;
}

struct Mode {
  const char* name;
  bool small;
  bool encrypted;
  uint64_t memory;  // 0: the machine's own figure
};

class RecordsArrayModelTest : public ::testing::TestWithParam<Mode> {};

// Random appends, updates, deletes, reads, pins, log flushes and cache
// reopenings against a plain vector of records.
TEST_P(RecordsArrayModelTest, EveryReadMatchesTheModel) {
  const Mode mode = GetParam();
  // Declared ahead of the table, so the figure is in force when a cache is opened and outlasts the
  // table.
  ManualMemoryFigure memory(mode.memory);
  ManualClock clock;
  constexpr int32_t kSize = 24;
  TestTable table(kSize, mode.encrypted);
  table.OpenCache(mode.small);
  std::vector<Record> model;
  struct Pin {
    int32_t rec_no;
    const uint8_t* address;
  };
  std::vector<Pin> pins;
  // The tight-memory modes get the same seeds as the whole-table modes and so run the same
  // operations; a failure in just one of them points to eviction.
  std::mt19937 rng(20240105u + (mode.small ? 1 : 0) + (mode.encrypted ? 2 : 0));

  const auto check_map = [&] {
    // A cached page answers only for its own records.
    const int32_t per_page = table.cache().RecordsPerPage();
    for (int32_t r = 0; r < static_cast<int32_t>(model.size()); r += 7) {
      // Null is fine, since the page may have been evicted; a page that is returned must carry the
      // right number.
      const TRecordsPage* page = table.cache().CachedPage(r);
      if (page != nullptr) {
        ASSERT_EQ(page->PageNo(), r / per_page) << "record " << r;
      }
    }
  };

  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int action = static_cast<int>(rng() % 100);
    const int32_t count = static_cast<int32_t>(model.size());
    // Out of 100 draws 30 append and 14 delete, so the table grows to several hundred records. An
    // empty table is forced to append, which also keeps `rng() % count` from dividing by zero.
    if (action < 30 || count == 0) {
      model.push_back(RandomRecord(rng, kSize));
      table.Append(model.back());
    } else if (action < 48) {
      const int32_t r = static_cast<int32_t>(rng() % count);
      model[r] = RandomRecord(rng, kSize);
      table.Update(r, model[r]);
    } else if (action < 62) {
      const int32_t r = static_cast<int32_t>(rng() % count);
      // Copied before pop_back, as the table needs the image too. If r is the last record, it is
      // assigned to itself and then dropped, which is still right.
      const Record moved = model.back();
      model[r] = moved;
      model.pop_back();
      table.Delete(r, moved);
    } else if (action < 90) {
      const int32_t r = static_cast<int32_t>(rng() % count);
      ASSERT_EQ(table.Read(r), model[r]) << "record " << r;
    } else if (action < 95) {
      // At most three pins, so that even the small cache keeps slots it can reuse. Pins may share
      // a page, so each one is released separately.
      if (pins.size() < 3) {
        const int32_t r = static_cast<int32_t>(rng() % count);
        table.cache().LockRecordPage(r);
        pins.push_back({r, table.cache().GetRecordPtr(r)});
      } else {
        table.cache().UnlockRecordPage(pins.front().rec_no);
        pins.erase(pins.begin());
      }
    } else if (action < 98) {
      table.log().FlushBuffers();
    } else {
      for (const Pin& pin : pins) table.cache().UnlockRecordPage(pin.rec_no);
      pins.clear();
      // Half of the reopenings leave entries in the log, and the fresh cache must then find those
      // records there instead of in the file.
      if (rng() % 2 == 0) table.log().FlushBuffers();
      table.OpenCache(mode.small);
    }
    // A pinned record stays where it was.
    for (const Pin& pin : pins) {
      // Deletes can shrink the table below a pinned number, and reading past the end throws. A
      // pinned number still in range keeps its address even when another record has moved into it.
      if (pin.rec_no < static_cast<int32_t>(model.size())) {
        ASSERT_EQ(table.cache().GetRecordPtr(pin.rec_no), pin.address);
      }
    }
    if (step % 50 == 0) check_map();
  }
  for (const Pin& pin : pins) table.cache().UnlockRecordPage(pin.rec_no);

  // Everything again, after a flush, from a fresh cache.
  table.log().FlushBuffers();
  table.OpenCache(mode.small);
  // Reads backwards, the opposite of the order in which the pages were filled.
  for (int32_t r = static_cast<int32_t>(model.size()) - 1; r >= 0; --r) {
    ASSERT_EQ(table.Read(r), model[r]) << "record " << r;
  }
  // Makes sure these modes really exercised page reuse. The other modes depend on the machine's
  // memory, so nothing is asked of them.
  if (mode.memory != 0 || mode.small) {
    EXPECT_TRUE(table.cache().Evicted());
  }
}

// The cache budgets a third of the memory figure: 3 * 25 * 4 * 24 = 7200 gives 2400 bytes, which
// is 100 records of 24 bytes.
INSTANTIATE_TEST_SUITE_P(
    Modes, RecordsArrayModelTest,
    ::testing::Values(Mode{"WholeTable", false, false, 0}, Mode{"WholeTableEncrypted", false, true, 0},
                      Mode{"Small", true, false, 0}, Mode{"SmallEncrypted", true, true, 0},
                      // 25 pages of 4 records: a table of a few hundred records evicts.
                      Mode{"TightMemory", false, false, 3 * 25 * 4 * 24},
                      Mode{"TightMemoryEncrypted", false, true, 3 * 25 * 4 * 24}),
    [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

TEST(RecordsArray, FirstAppendToAnEmptyTableMakesPageZero) {
  TestTable table(16, false);
  table.OpenCache(false);
  EXPECT_EQ(table.cache().SlotsInUse(), 0);
  EXPECT_TRUE(table.cache().WholeTable());
  // Parentheses matter: this is 16 bytes of value 7, while braces would make a record of two
  // bytes.
  table.Append(Record(16, 7));
  ASSERT_NE(table.cache().CachedPage(0), nullptr);
  EXPECT_EQ(table.cache().CachedPage(0)->PageNo(), 0);
  EXPECT_EQ(table.cache().CachedPage(0)->RecordCount(), 1);
  EXPECT_EQ(table.Read(0), Record(16, 7));
  EXPECT_THROW(table.Read(1), Exception);
  EXPECT_THROW(table.Read(-1), Exception);
}

TEST(RecordsArray, AllPinnedSlotsLeaveNoFreePage) {
  TestTable table(16, false);
  std::vector<Record> records;
  for (int i = 0; i < 30; ++i) records.push_back(Record(16, static_cast<uint8_t>(i)));
  table.Store(records);
  table.OpenCache(true);
  // In a small cache each of these records occupies its own slot, so kMinPages locks pin all of
  // them. Record 27 lies beyond them and needs a slot of its own.
  for (int32_t r = 0; r < TtvRecordsArray::kMinPages; ++r) table.cache().LockRecordPage(r);
  try {
    table.Read(27);
    FAIL() << "a pinned page was reused";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TtvRecordsArray.GetPageToUse - There are no free pages.");
  }
  // Page 3 is now the one page that may be reused, so reading record 27 must evict it, and
  // unlocking it again is an error.
  table.cache().UnlockRecordPage(3);
  EXPECT_EQ(table.Read(27), records[27]);
  EXPECT_EQ(table.cache().CachedPage(3), nullptr);
  try {
    table.cache().UnlockRecordPage(3);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TtvRecordsArray.UnlockRecordPage - Page is already unloaded.");
  }
  for (int32_t r = 0; r < TtvRecordsArray::kMinPages; ++r) {
    if (r != 3) {
      EXPECT_EQ(table.Read(r), records[r]);
    }
  }
}

TEST(RecordsArray, DeletingTheOnlyRecordOfAPageFreesIt) {
  // A third of the figure is 1600 bytes, that is 25 pages of 64 bytes.
  ManualMemoryFigure memory(3 * 25 * 4 * 16);  // pages of 4 records
  TestTable table(16, false);
  table.OpenCache(false);
  ASSERT_EQ(table.cache().RecordsPerPage(), 4);
  for (int i = 0; i < 13; ++i) table.Append(Record(16, static_cast<uint8_t>(i)));
  ASSERT_NE(table.cache().CachedPage(12), nullptr);  // page 3 holds record 12 alone
  // The last record goes, so nothing moves into its place; page 3 is left empty and must give up
  // its slot.
  table.Delete(12, Record(16, 12));
  EXPECT_EQ(table.cache().CachedPage(12), nullptr);
  table.Append(Record(16, 99));  // page 3 again
  EXPECT_EQ(table.Read(12), Record(16, 99));
  table.Delete(0, Record(16, 99));  // the last record moves into place 0
  EXPECT_EQ(table.Read(0), Record(16, 99));
  EXPECT_EQ(table.Read(11), Record(16, 11));
}

TEST(RecordsArray, LoggedImageIsReadInsteadOfTheFile) {
  TestTable table(8, true);
  table.Store({Record(8, 1), Record(8, 2)});
  table.OpenCache(false);
  Record newer(8, 9);
  Record stored = newer;
  // Repeats TestTable::Xor by hand, since that is private; the two must stay the same, because the
  // log holds stored bytes and the cache deciphers them.
  for (int i = 0; i < 8; ++i) stored[i] ^= static_cast<uint8_t>(0x5A + 31 * i);
  // Adds the entry behind the cache's back, before record 1 is first read; the file still holds
  // the 2s.
  table.log().AddEntry(stored.data(), 8, 1);
  EXPECT_EQ(table.Read(0), Record(8, 1));
  EXPECT_EQ(table.Read(1), newer);
}

// A record that cannot be read raises its own error when it is read; the
// other records of its page stay readable.
TEST(RecordsArray, RecordMissingFromFileAndLogRaisesAlone) {
  TestTable table(8, false);
  table.Store({Record(8, 1), Record(8, 2), Record(8, 3)});
  table.SetCount(5);  // two records that were never written
  table.OpenCache(false);
  EXPECT_EQ(table.Read(0), Record(8, 1));  // the page holds 0 .. 4
  try {
    table.Read(3);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // The failure happened while Read(0) loaded the page. It was kept with record 3, and its text
    // names that record.
    EXPECT_STREQ(e.what(), "TRecordsPage.ReadRecords - Stream read error, RecNo = 3");
  }
  EXPECT_THROW(table.Read(4), Exception);
  EXPECT_EQ(table.Read(2), Record(8, 3));
}

TEST(RecordsArray, RecordThatFailsToDecipherRaisesAloneAndMovesWithItsSlot) {
  TestTable table(8, true);
  table.Store({Record(8, 1), Record(8, 2), Record(8, 3), Record(8, 4)});
  // Records are filled with their number plus one, so a first byte of 4 picks record 3.
  table.FailDeciphering(4);  // record 3
  table.OpenCache(false);
  for (uint8_t r : {0, 1, 2}) EXPECT_EQ(table.Read(r), Record(8, r + 1));
  EXPECT_THROW(table.Read(3), Exception);
  // Deleting record 0 moves the unreadable record 3 into its place.
  table.Delete(0, Record(8, 0xAA));
  try {
    table.Read(0);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "bad record check");
  }
  EXPECT_EQ(table.Read(2), Record(8, 3));
  // An append into the freed place is sound.
  table.Append(Record(8, 7));
  EXPECT_EQ(table.Read(3), Record(8, 7));
  // The unreadable record itself can go: the last one takes its place.
  table.Delete(0, Record(8, 7));
  EXPECT_EQ(table.Read(0), Record(8, 7));
}

TEST(RecordsArray, ClosedFilesAreOpenedForTheReadOnly) {
  TestTable table(8, false);
  table.Store({Record(8, 4)});
  table.CloseFiles();
  table.OpenCache(false);
  EXPECT_EQ(table.Read(0), Record(8, 4));
  // One open serves both the opening of the cache and the read, and the files are closed again
  // afterwards.
  EXPECT_EQ(table.design_time_opens(), 1);
  EXPECT_FALSE(table.FilesOpen());
}

TEST(RecordsArray, PagesStayWithinTheMemoryBudget) {
  {
    // A huge hint does not make huge pages.
    TestTable table(100, false, std::numeric_limits<int32_t>::max());
    table.OpenCache(false);
    // Widened to 64 bits, so that a page size taken from the huge hint would fail the check
    // instead of overflowing.
    EXPECT_LE(int64_t{table.cache().RecordsPerPage()} * 100, 1024 * 1024);
    table.Append(Record(100, 1));
    EXPECT_EQ(table.cache().SlotsInUse(), 1);
  }
  {
    ManualMemoryFigure memory(3 * 1000 * 1000);  // a budget of 1 MB
    TestTable table(100, false, std::numeric_limits<int32_t>::max());
    table.OpenCache(false);
    // The page size has to leave room for the minimum number of pages within the budget, or the
    // cache could not hold them all.
    EXPECT_LE(int64_t{table.cache().RecordsPerPage()} * 100 * TtvRecordsArray::kMinPages,
              1000 * 1000);
    EXPECT_GE(table.cache().PageCount(), TtvRecordsArray::kMinPages);
  }
  {
    // 16 TiB available: the budget is computed in 64 bits, not wrapped.
    ManualMemoryFigure memory(uint64_t{1} << 44);
    TestTable table(100, false);
    table.OpenCache(false);
    EXPECT_EQ(table.cache().RecordsPerPage(), 1000);
    // 2^44 / 3 = 5864062014805 bytes, and pages of 100000 bytes make 58640620 of them. Cut to 32
    // bits, 2^44 would be 0.
    EXPECT_EQ(table.cache().PageCount(), ((int64_t{1} << 44) / 3) / (1000 * 100));
  }
  {
    // A tiny hint does not make sequential reads record by record.
    TestTable table(100, false, 0);
    table.OpenCache(false);
    // One more record would take the page past 32 KiB: with 100-byte records a page holds at least
    // 327, as 328 * 100 = 32800.
    EXPECT_GT(int64_t{table.cache().RecordsPerPage() + 1} * 100, 32 * 1024);
  }
}

TEST(RecordsArray, SequentialReadsReadWholePages) {
  constexpr int32_t kSize = 50;
  TestTable table(kSize, false);
  std::vector<Record> records;
  for (int i = 0; i < 5000; ++i) {
    Record r(kSize, static_cast<uint8_t>(i));
    // The fill byte repeats after 256 records; the number in the first four bytes makes each
    // record distinct, so a mix-up between pages shows.
    std::memcpy(r.data(), &i, sizeof i);
    records.push_back(r);
  }
  table.Store(records);
  table.OpenCache(false);
  // Taken after the cache is opened, so that the difference counts just the reads made by the
  // loop.
  const int64_t reads_before = table.file().reads();
  for (int32_t r = 0; r < 5000; ++r) ASSERT_EQ(table.Read(r), records[r]);
  const int32_t per_page = table.cache().RecordsPerPage();
  // One file read per page, rounded up: pages of 655 records, for instance, would need 5654 / 655
  // = 8 reads.
  EXPECT_EQ(table.file().reads() - reads_before, (5000 + per_page - 1) / per_page);
  EXPECT_TRUE(table.cache().WholeTable());
  EXPECT_FALSE(table.cache().Evicted());
}

}  // namespace
}  // namespace vl
