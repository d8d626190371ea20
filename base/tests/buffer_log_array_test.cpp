/*
 * Exercises a log that holds record images and BLOB data in memory until a flush moves them to a
 * data file and a BLOB file. The cases log entries, look up the newest image of a record, flush,
 * and compare the bytes that reached the files. Records land at kDataOffset plus the record number
 * times kRecordSize, BLOB runs at multiples of kBlockSize. Time comes from a manual clock and
 * write faults from the test files, so age limits and failures can be reproduced exactly.
 */
#include "base/buffer_log_array.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/tests/memory_test_file.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/memory_status.h"

namespace vl {
namespace {

using testing::TFaultyTestFile;
using testing::TMemoryTestFile;

constexpr int32_t kRecordSize = 16;
constexpr int64_t kDataOffset = 100;
constexpr int32_t kBlockSize = 512;

// The number in the first four bytes and the version in the other twelve tell which record and
// which logging an image came from.
std::vector<uint8_t> Image(int32_t rec_no, uint8_t version) {
  std::vector<uint8_t> r(kRecordSize, version);
  std::memcpy(r.data(), &rec_no, sizeof rec_no);
  return r;
}

// Record 5 is read at 100 + 5 * 16 = 180. A file that ends too early gives an empty vector, which
// equals no Image, so a missing record fails the comparison instead of reading out of bounds.
std::vector<uint8_t> FileRecord(TMemoryTestFile& file, int32_t rec_no) {
  const size_t at = static_cast<size_t>(kDataOffset + int64_t{rec_no} * kRecordSize);
  if (file.bytes().size() < at + kRecordSize) return {};
  return {file.bytes().begin() + static_cast<ptrdiff_t>(at),
          file.bytes().begin() + static_cast<ptrdiff_t>(at + kRecordSize)};
}

class BufferLogArrayTest : public ::testing::Test {
 protected:
  void Log(int32_t rec_no, uint8_t version) {
    const std::vector<uint8_t> r = Image(rec_no, version);
    log.AddEntry(r.data(), kRecordSize, rec_no);
  }

  ManualClock clock{50000};
  // The files come before the log because members are built in order and destroyed in reverse: the
  // log takes their addresses and is gone before they are.
  TFaultyTestFile data;
  TFaultyTestFile blobs;
  TtvBufferLogArray log{&data, &blobs, kBlockSize, kDataOffset};
};

TEST_F(BufferLogArrayTest, NewestImageWinsInTheLogAndInTheFile) {
  Log(5, 1);
  Log(2, 1);
  Log(5, 2);
  ASSERT_NE(log.FindRecordBuffer(5), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(log.FindRecordBuffer(5), log.FindRecordBuffer(5) + kRecordSize),
            Image(5, 2));
  EXPECT_EQ(log.FindRecordBuffer(3), nullptr);
  // The superseded image of record 5 counts too: three entries of 16 bytes make 48.
  EXPECT_EQ(log.Total(), 3 * kRecordSize);

  log.FlushBuffers();
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(log.Total(), 0);
  EXPECT_EQ(log.FindRecordBuffer(5), nullptr);
  EXPECT_EQ(FileRecord(data, 5), Image(5, 2));
  EXPECT_EQ(FileRecord(data, 2), Image(2, 1));
}

TEST_F(BufferLogArrayTest, OldestEntryIsDueAfterOneSecond) {
  EXPECT_FALSE(log.FlushIfDue());  // empty
  Log(0, 1);
  clock.Advance(500);
  Log(1, 1);  // younger entries do not delay the oldest one
  clock.Advance(400);
  EXPECT_FALSE(log.FlushIfDue());  // 900 ms
  clock.Advance(100);
  EXPECT_FALSE(log.FlushIfDue());  // 1000 ms: not older than the limit
  clock.Advance(1);
  EXPECT_TRUE(log.FlushIfDue());   // 1001 ms
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(FileRecord(data, 1), Image(1, 1));
}

TEST_F(BufferLogArrayTest, AgeSurvivesTheTickCounterWrapping) {
  // The entry is logged 300 ms before 2^32. After 900 ms a 32-bit count reads 600, and only a
  // subtraction modulo 2^32 still gives an age of 900. The further 101 ms bring it to 1001, just
  // over the limit.
  clock.Set((uint64_t{1} << 32) - 300);
  Log(0, 1);
  clock.Advance(900);  // the 32-bit tick count has wrapped
  EXPECT_FALSE(log.FlushIfDue());
  clock.Advance(101);
  EXPECT_TRUE(log.FlushIfDue());
}

TEST_F(BufferLogArrayTest, TenThousandEntriesAreDue) {
  // Record numbers repeat after 50, so entries count and not distinct records. The clock stands
  // still, which keeps age from making the flush due.
  for (int32_t i = 0; i < TtvBufferLogArray::kMaxEntries - 1; ++i) Log(i % 50, 1);
  EXPECT_FALSE(log.FlushIfDue());
  Log(7, 9);
  EXPECT_TRUE(log.FlushIfDue());
  EXPECT_EQ(FileRecord(data, 7), Image(7, 9));
}

TEST(BufferLogArray, ByteLimitIsATwentiethOfAvailableMemory) {
  ManualClock clock;
  TMemoryTestFile data;
  // 3200 bytes available give 3200 / 20 + 1 = 161. Ten records take 160 bytes and stay below that;
  // the eleventh brings 176 and makes the flush due.
  SetAvailablePhysicalMemoryForTesting(20 * 10 * kRecordSize);
  TtvBufferLogArray log(&data, nullptr, kBlockSize, kDataOffset);
  // The setting changes before MaxBytes is read, so the limit must have been fixed when the log
  // was built.
  SetAvailablePhysicalMemoryForTesting(0);
  EXPECT_EQ(log.MaxBytes(), 10 * kRecordSize + 1);
  for (int32_t i = 0; i < 10; ++i) {
    const auto r = Image(i, 1);
    log.AddEntry(r.data(), kRecordSize, i);
  }
  EXPECT_FALSE(log.FlushIfDue());
  const auto r = Image(10, 1);
  log.AddEntry(r.data(), kRecordSize, 10);
  EXPECT_TRUE(log.FlushIfDue());
}

TEST(BufferLogArray, ByteLimitDoesNotOverflowOnLargeMachines) {
  SetAvailablePhysicalMemoryForTesting(uint64_t{1} << 40);  // 1 TiB
  TtvBufferLogArray log(nullptr, nullptr, kBlockSize, 0);
  SetAvailablePhysicalMemoryForTesting(0);
  EXPECT_EQ(log.MaxBytes(), (int64_t{1} << 40) / 20 + 1);
}

TEST_F(BufferLogArrayTest, SequentialRecordsAreWrittenWithoutExtraSeeks) {
  for (int32_t i = 0; i < 100; ++i) Log(i, 3);
  const int64_t before = data.seeks();
  log.FlushBuffers();
  EXPECT_LE(data.seeks() - before, 2);  // where the file stands, and one seek
  EXPECT_EQ(FileRecord(data, 99), Image(99, 3));
}

TEST_F(BufferLogArrayTest, BLOBRunsAreWrittenAtTheirBlocks) {
  std::vector<uint8_t> value(5 * kBlockSize);
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> copy = value;
  // Runs take the data in the order they are listed, not in block order: {4, 3} is three blocks
  // from block 4 and lands at byte 2048, then {1, 2} lands at byte 512.
  log.AddEntry(std::move(value), std::vector<TBLOBPart>{{4, 3}, {1, 2}});
  log.FlushBuffers();
  ASSERT_EQ(blobs.bytes().size(), 7u * kBlockSize);
  // The first 1536 bytes go to blocks 4..6, the next 1024 to blocks 1..2.
  EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + 1536, blobs.bytes().begin() + 4 * kBlockSize));
  EXPECT_TRUE(std::equal(copy.begin() + 1536, copy.end(), blobs.bytes().begin() + kBlockSize));
}

TEST_F(BufferLogArrayTest, BLOBRunsMustFitTheLoggedData) {
  struct Case {
    size_t bytes;
    std::vector<TBLOBPart> parts;
    bool accepted;
  };
  // In the last row 0x7fffffff * 512 cut to 32 bits would be -512, which any data length would
  // seem to cover.
  const Case cases[] = {
      {1024, {{0, 2}}, true},
      {1500, {{0, 2}, {9, 1}}, false},     // three blocks need 1536 bytes
      {1024, {{-1, 1}}, false},
      {1024, {{0, -1}}, false},
      {10, {}, true},
      {2048, {{0, 0x7fffffff}}, false},    // count x block size beyond 32 bits
  };
  for (const Case& c : cases) {
    if (c.accepted) {
      EXPECT_NO_THROW(log.AddEntry(std::vector<uint8_t>(c.bytes), c.parts));
    } else {
      EXPECT_THROW(log.AddEntry(std::vector<uint8_t>(c.bytes), c.parts), Exception);
    }
  }
  EXPECT_EQ(log.Count(), 2);
  // With a block size of 0 a run would need 0 bytes and fit any data, so it has to be refused
  // separately.
  TtvBufferLogArray no_blocks(&data, &blobs, 0, kDataOffset);
  EXPECT_THROW(no_blocks.AddEntry(std::vector<uint8_t>(10), std::vector<TBLOBPart>{{0, 1}}),
               Exception);
}

// The data or the BLOB file fails its n-th write, for every n that the
// flush reaches; each time the flush raises, keeps every entry, and a later
// flush writes them all.
TEST_F(BufferLogArrayTest, FailedWritesKeepEveryEntry) {
  for (TFaultyTestFile::Fault fault : {TFaultyTestFile::Fault::kShort,
                                       TFaultyTestFile::Fault::kRaise}) {
    for (bool fail_blob : {false, true}) {
      // The loop ends with the first n that the flush does not reach, and the assertion below
      // stops it if flushes keep raising. Files and log are new in each round, so rounds do not
      // affect each other.
      for (int64_t n = 1;; ++n) {
        SCOPED_TRACE(std::string(fail_blob ? "blob" : "data") + " write " + std::to_string(n));
        ASSERT_LT(n, 10) << "the flush never completes";
        TFaultyTestFile file;
        TFaultyTestFile blob_file;
        TtvBufferLogArray l(&file, &blob_file, kBlockSize, kDataOffset);
        for (int32_t i = 0; i < 3; ++i) {
          const auto r = Image(i, 1);
          l.AddEntry(r.data(), kRecordSize, i);
        }
        l.AddEntry(std::vector<uint8_t>(kBlockSize, 0xbb), std::vector<TBLOBPart>{{0, 1}});
        // Record 1 is logged again after the BLOB, so six entries stand for four records and one
        // BLOB.
        for (int32_t i : {1, 4}) {
          const auto r = Image(i, 2);
          l.AddEntry(r.data(), kRecordSize, i);
        }
        (fail_blob ? blob_file : file).FailWrite(n, fault);
        bool raised = false;
        try {
          l.FlushBuffers();
        } catch (const Exception& e) {
          raised = true;
          if (fault == TFaultyTestFile::Fault::kShort) {
            EXPECT_NE(e.Message().find("TtvBufferLogArray.FlushBuffers - error writing data to"),
                      std::string::npos)
                << e.Message();
          }
        }
        if (raised) {
          EXPECT_EQ(l.Count(), 6);
          EXPECT_EQ(
              std::vector<uint8_t>(l.FindRecordBuffer(1), l.FindRecordBuffer(1) + kRecordSize),
              Image(1, 2));
          // Not yet written in full: the flush is still due and writes everything.
          file.Heal();
          blob_file.Heal();
          l.FlushBuffers();
        } else {
          // Success with n = 1 would mean that the fault never struck.
          ASSERT_GT(n, 1) << "no write of the flush failed";
        }
        EXPECT_EQ(l.Count(), 0);
        for (int32_t i : {0, 2}) EXPECT_EQ(FileRecord(file, i), Image(i, 1));
        for (int32_t i : {1, 4}) EXPECT_EQ(FileRecord(file, i), Image(i, 2));
        EXPECT_EQ(blob_file.bytes(), std::vector<uint8_t>(kBlockSize, 0xbb));
        if (!raised) break;  // n is past the flush's last write
      }
    }
  }
}

// Entries in any order, records logged twice and BLOB runs that join or
// overlap: the files end as writing every entry in logging order leaves
// them, in fewer writes.
TEST_F(BufferLogArrayTest, SortedJoinedWritesLeaveWhatLoggingOrderLeaves) {
  struct Blob {
    std::vector<TBLOBPart> parts;
    uint8_t fill;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, uint8_t>> records;  // rec_no, version
    std::vector<Blob> blobs;
    int64_t max_data_writes;
  };
  // In the last row the runs cover blocks 0..3, then 2, then 1..2. Blocks 0 and 3 must keep fill
  // 1, while blocks 1 and 2 end with fill 3, so sorting by position must not lose the logging
  // order.
  const Case cases[] = {
      {"descending records join into one write", {{5, 1}, {4, 1}, {3, 1}, {2, 1}}, {}, 1},
      {"a record rewritten keeps its newest image", {{1, 1}, {2, 1}, {1, 2}, {3, 1}, {1, 3}}, {}, 1},
      {"a gap splits the writes", {{9, 1}, {1, 1}, {2, 1}, {8, 1}}, {}, 2},
      {"adjacent BLOB runs out of order", {}, {{{{6, 2}}, 1}, {{{2, 4}}, 2}, {{{0, 2}}, 3}}, 0},
      {"a later BLOB run overwrites part of an earlier one",
       {},
       {{{{0, 4}}, 1}, {{{2, 1}}, 2}, {{{1, 2}}, 3}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFaultyTestFile file, blob_file;
    TMemoryTestFile expected_file, expected_blobs;
    TtvBufferLogArray l(&file, &blob_file, kBlockSize, kDataOffset);
    for (const auto& [rec_no, version] : c.records) {
      const auto r = Image(rec_no, version);
      l.AddEntry(r.data(), kRecordSize, rec_no);
      expected_file.Seek(kDataOffset + int64_t{rec_no} * kRecordSize, TAbstractFile::soBeginning);
      expected_file.Write(r.data(), kRecordSize);
    }
    for (const Blob& b : c.blobs) {
      int64_t bytes = 0;
      for (const TBLOBPart& p : b.parts) bytes += int64_t{p.BlockCount} * kBlockSize;
      std::vector<uint8_t> value(static_cast<size_t>(bytes));
      for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(b.fill * 31 + i);
      int64_t offset = 0;
      for (const TBLOBPart& p : b.parts) {
        const int64_t n = int64_t{p.BlockCount} * kBlockSize;
        expected_blobs.Seek(int64_t{p.FirstBlock} * kBlockSize, TAbstractFile::soBeginning);
        expected_blobs.Write(value.data() + offset, n);
        offset += n;
      }
      // The value is moved away here, so the reference file has to be written first.
      l.AddEntry(std::move(value), b.parts);
    }
    const int64_t writes_before = file.writes();
    l.FlushBuffers();
    EXPECT_EQ(file.bytes(), expected_file.bytes());
    EXPECT_EQ(blob_file.bytes(), expected_blobs.bytes());
    EXPECT_LE(file.writes() - writes_before, c.max_data_writes);
  }
}

TEST_F(BufferLogArrayTest, ShortBLOBWriteNamesWhatWasWritten) {
  log.AddEntry(std::vector<uint8_t>(3 * kBlockSize, 1), std::vector<TBLOBPart>{{0, 3}});
  blobs.FailWrite(1, TFaultyTestFile::Fault::kShort);
  try {
    log.FlushBuffers();
    FAIL();
  } catch (const Exception& e) {
    // The run asks for 3 * 512 = 1536 bytes, shown as bc; the short write stored 768, shown as xx.
    EXPECT_EQ(e.Message(),
              "TtvBufferLogArray.FlushBuffers - error writing data to blob file, xx = 768, bc = 1536");
  }
  EXPECT_EQ(log.Count(), 1);
}

TEST_F(BufferLogArrayTest, FlushWithoutFilesRaisesAndKeepsTheLog) {
  Log(0, 1);
  log.SetFiles(nullptr, nullptr);
  EXPECT_THROW(log.FlushBuffers(), Exception);
  EXPECT_EQ(log.Count(), 1);
  // The entry goes to the file that is set at flush time, not to the one set when it was logged.
  TMemoryTestFile other;
  log.SetFiles(&other, nullptr);
  log.FlushBuffers();
  EXPECT_EQ(FileRecord(other, 0), Image(0, 1));
  EXPECT_TRUE(data.bytes().empty());
}

TEST_F(BufferLogArrayTest, SetCountDropsTheNewestEntries) {
  Log(1, 1);
  Log(2, 1);
  Log(1, 2);
  // Dropping the newest entry uncovers the older image of record 1, so a lookup must fall back to
  // it.
  log.SetCount(2);
  EXPECT_EQ(std::vector<uint8_t>(log.FindRecordBuffer(1), log.FindRecordBuffer(1) + kRecordSize),
            Image(1, 1));
  EXPECT_EQ(log.Total(), 2 * kRecordSize);
  EXPECT_THROW(log.SetCount(3), EInternalError);
  log.SetCount(0);
  EXPECT_EQ(log.FindRecordBuffer(2), nullptr);
  EXPECT_THROW(log.AddEntry(nullptr, kRecordSize, 0), EInternalError);
  const auto r = Image(0, 1);
  EXPECT_THROW(log.AddEntry(r.data(), kRecordSize, -1), EInternalError);
}

}  // namespace
}  // namespace vl
