#include "store/store_journal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "store/single_file_system.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::kSmallPage;
using faults::Pattern;
using faults::TTempDir;
using Bytes = std::vector<uint8_t>;

// A store of two files; its logical bytes, and a way to read and change
// them as a crash would have left them.
class StoreJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fs = faults::MakeStore(path_, password_);
    faults::PutFile(*fs, "a", Pattern(3000, 1));
    faults::PutFile(*fs, "b", Pattern(700, 2));
  }

  Bytes Logical() {
    TQSFSHugeFile file(path_, true, false, false, -1);
    EXPECT_TRUE(file.Open(false, true));
    Bytes out(static_cast<size_t>(file.GetSize()));
    file.ReadBuffer(out.data(), static_cast<int64_t>(out.size()));
    return out;
  }
  void SetLogical(const Bytes& bytes) {
    TQSFSHugeFile file(path_, false, false, false, -1);
    ASSERT_TRUE(file.Open(false, true));
    file.SetPosition(0);
    file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    if (file.GetSize() > static_cast<int64_t>(bytes.size())) file.SetSize(static_cast<int64_t>(bytes.size()));
  }
  // A journal holding the given pages of `committed`.
  void Journal(const Bytes& committed, const std::vector<int32_t>& pages) {
    TStoreJournal journal(path_, {});
    journal.Begin(static_cast<int64_t>(committed.size()), kSmallPage);
    for (int32_t p : pages) {
      const size_t at = size_t(p) * kSmallPage;
      const size_t length = std::min<size_t>(kSmallPage, committed.size() - at);
      journal.Add(p, committed.data() + at, static_cast<int32_t>(length));
    }
    journal.Harden();
  }
  // What a crash left: the pages scribbled over, and the file grown.
  Bytes Scribbled(Bytes bytes, const std::vector<int32_t>& pages) {
    for (int32_t p : pages) {
      const size_t at = size_t(p) * kSmallPage;
      for (size_t i = at; i < std::min(bytes.size(), at + kSmallPage); ++i) bytes[i] ^= 0x5A;
    }
    bytes.resize(bytes.size() + 3 * kSmallPage, 0x77);
    return bytes;
  }
  std::string JournalPath() const { return TStoreJournal::NameFor(path_); }

  TTempDir dir_;
  std::string path_ = dir_ / "j.vltlgr";
  std::string password_ = "pw";
};

TEST_F(StoreJournalTest, OpeningRollsBackAndRemovesTheJournal) {
  const Bytes committed = Logical();
  const std::vector<int32_t> pages = {0, 1, 2, 3, 5, 7};
  Journal(committed, pages);
  SetLogical(Scribbled(committed, pages));
  {
    auto fs = faults::OpenStore(path_, password_);
    Bytes back;
    ASSERT_TRUE(faults::GetFile(*fs, "a", back));
    EXPECT_EQ(back, Pattern(3000, 1));
    ASSERT_TRUE(faults::GetFile(*fs, "b", back));
    EXPECT_EQ(back, Pattern(700, 2));
  }
  EXPECT_FALSE(faults::Exists(JournalPath()));
}

// A journal too long for one queue goes out in pieces before its sync. Its
// early records hold the scribbled bytes and only its last ones the committed
// bytes, so the store comes back only when every piece checks.
TEST_F(StoreJournalTest, JournalsLongerThanTheQueueRollBackEveryRecord) {
  const Bytes committed = Logical();
  const auto page_count = static_cast<int32_t>((committed.size() + kSmallPage - 1) / kSmallPage);
  std::vector<int32_t> every(static_cast<size_t>(page_count));
  for (int32_t p = 0; p < page_count; ++p) every[static_cast<size_t>(p)] = p;
  const Bytes scribbled = Scribbled(committed, every);
  const size_t record_size = kSmallPage + TStoreJournal::kRecordHeaderSize;
  {
    TStoreJournal journal(path_, {});
    journal.Begin(static_cast<int64_t>(committed.size()), kSmallPage);
    auto add = [&](const Bytes& from, int32_t p) {
      const size_t at = size_t(p) * kSmallPage;
      const size_t length = std::min<size_t>(kSmallPage, committed.size() - at);
      journal.Add(p, from.data() + at, static_cast<int32_t>(length));
    };
    for (size_t n = 0; n * record_size < 2 * TStoreJournal::kQueueBytes; ++n) {
      add(scribbled, static_cast<int32_t>(n % size_t(page_count)));
    }
    for (int32_t p : every) add(committed, p);
    journal.Harden();
  }
  EXPECT_GT(faults::ReadWholeFile(JournalPath()).size(), 2 * TStoreJournal::kQueueBytes);
  SetLogical(scribbled);
  {
    TQSFSHugeFile file(path_, false, false, false, -1);
    ASSERT_TRUE(file.Open(false, true));
    EXPECT_TRUE(TStoreJournal::RollBack(file, {}));
  }
  EXPECT_EQ(Logical(), committed);
}

TEST_F(StoreJournalTest, TornJournalsCountOnlyUpToTheirFirstBadRecord) {
  const Bytes committed = Logical();
  struct Case {
    const char* what;
    size_t flip;       // byte of the journal file to change
    bool header_good;  // the journal still counts
  };
  const int64_t second_record = TStoreJournal::kHeaderSize + TStoreJournal::kRecordHeaderSize + kSmallPage;
  const std::vector<Case> cases = {
      {"signature", 3, false},
      {"committed size", 17, false},
      {"second record's bytes", size_t(second_record + TStoreJournal::kRecordHeaderSize + 40), true},
      {"second record's page number", size_t(second_record), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLogical(committed);
    Journal(committed, {4, 6, 8});
    Bytes journal = faults::ReadWholeFile(JournalPath());
    journal[c.flip] ^= 0x01;
    faults::WriteWholeFile(JournalPath(), journal);
    const Bytes scribbled = Scribbled(committed, {4, 6, 8});
    SetLogical(scribbled);
    {
      TQSFSHugeFile file(path_, false, false, false, -1);
      ASSERT_TRUE(file.Open(false, true));
      EXPECT_EQ(TStoreJournal::RollBack(file, {}), c.header_good);
    }
    const Bytes after = Logical();
    auto page = [](const Bytes& bytes, int32_t p) {
      return Bytes(bytes.begin() + p * kSmallPage, bytes.begin() + (p + 1) * kSmallPage);
    };
    if (!c.header_good) {
      EXPECT_EQ(after, scribbled);  // ignored: as never committed
      continue;
    }
    EXPECT_EQ(after.size(), committed.size());
    EXPECT_EQ(page(after, 4), page(committed, 4));  // before the bad record
    EXPECT_EQ(page(after, 6), page(scribbled, 6));  // from the bad record on: not used
    EXPECT_EQ(page(after, 8), page(scribbled, 8));
  }
}

TEST_F(StoreJournalTest, ReadOnlyOpenRollsBackOrRefusesWithTheFileName) {
  const Bytes committed = Logical();
  Journal(committed, {0, 2, 3});
  SetLogical(Scribbled(committed, {0, 2, 3}));
  // A read-only open whose writable open is refused (read-only media).
  TPartFileFactory no_writing = [](const std::string& name, bool read_only, bool exclusive,
                                   bool in_memory) -> std::unique_ptr<TQSFSAbstractFile> {
    if (!read_only && !in_memory) return MakeDefaultPartFile(name + ".refused/x", false, exclusive, false);
    return MakeDefaultPartFile(name, read_only, exclusive, in_memory);
  };
  try {
    faults::OpenStore(path_, password_, 0x40, no_writing);
    ADD_FAILURE() << "opened";
  } catch (const EStoreNeedsRecovery& e) {
    EXPECT_NE(e.Message().find("\"" + path_ + "\""), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("Open it once for reading and writing"), std::string::npos);
  }
  EXPECT_TRUE(TStoreJournal::Hot(path_, {}));
  // Where it may write, a read-only open rolls back first.
  auto fs = faults::OpenStore(path_, password_, 0x40);
  EXPECT_TRUE(fs->ReadOnly());
  Bytes back;
  ASSERT_TRUE(faults::GetFile(*fs, "a", back));
  EXPECT_EQ(back, Pattern(3000, 1));
  EXPECT_FALSE(faults::Exists(JournalPath()));
  EXPECT_EQ(Logical(), committed);
}

TEST_F(StoreJournalTest, CreatingAStoreDropsTheJournalOfTheOneItReplaces) {
  const Bytes committed = Logical();
  Journal(committed, {0, 1});
  {
    auto fs = faults::MakeStore(path_, "");
    faults::PutFile(*fs, "new", Pattern(100, 9));
  }
  EXPECT_FALSE(faults::Exists(JournalPath()));
  auto fs = faults::OpenStore(path_, "");
  Bytes back;
  ASSERT_TRUE(faults::GetFile(*fs, "new", back));
  EXPECT_EQ(back, Pattern(100, 9));
}

TEST_F(StoreJournalTest, InPlaceChangesWaitForTheCommitAndJournalOnce) {
  const Bytes on_disk = Logical();
  auto fs = faults::OpenStore(path_, password_);
  TPageFileManager& pf = fs->PageFile();
  const int32_t h = fs->FileOpen("a", 2);
  const Bytes patch = Pattern(100, 7);
  fs->FileSeek(h, 0, 600);
  ASSERT_EQ(fs->FileWrite(h, patch.data(), 100), 100);
  // The data page waits (in the file system's write-back buffer) and so
  // does the item; the file on disk is as committed.
  EXPECT_EQ(Logical(), on_disk);
  Bytes back(100);
  fs->FileSeek(h, 0, 600);
  ASSERT_EQ(fs->FileRead(h, back.data(), 100), 100);
  EXPECT_EQ(back, patch);  // reads see the waiting pages
  ASSERT_TRUE(fs->FileFlush(h));
  EXPECT_EQ(pf.WaitingPages(), 0u);
  EXPECT_FALSE(TStoreJournal::Hot(path_, {}));  // invalidated at the commit point
  fs->FileClose(h);
  fs.reset();
  EXPECT_FALSE(faults::Exists(JournalPath()));
  auto again = faults::OpenStore(path_, password_);
  Bytes a;
  ASSERT_TRUE(faults::GetFile(*again, "a", a));
  EXPECT_TRUE(std::equal(patch.begin(), patch.end(), a.begin() + 600));
}

}  // namespace
}  // namespace vl
