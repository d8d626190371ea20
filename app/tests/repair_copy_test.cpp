// The copy that Repair File keeps: the user file's last commit, whatever a
// commit cut short left beside it, or no copy at all.

#include "app/repair_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/huge_file.h"
#include "store/page_file.h"
#include "store/single_file_system.h"
#include "store/store_journal.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kPageSize = 4096;

Bytes ReadFile(const std::string& path) { return faults::ReadWholeFile(path); }

enum class Beside {
  Nothing,     // the store at rest
  CutCommit,   // a commit cut while it changed pages in place: its journal valid
  Writer,      // the same, with a writer still holding the store
};

struct CopyCase {
  Beside beside;
  bool copied;  // else refused, with nothing copied
};

class RepairCopyTest : public ::testing::TestWithParam<CopyCase> {
 protected:
  void SetUp() override {
    TQSingleFileSystem store(file_, TQSingleFileSystem::kCreateMode, false, "pw", "", "",
                             kPageSize, 2, -1);
    for (const char* name : {"a", "b"}) {
      const int32_t h = store.FileOpen(name, TQSingleFileSystem::kCreateMode);
      ASSERT_GE(h, 0);
      const std::string text(3 * kPageSize, name[0]);
      store.FileWrite(h, text.data(), static_cast<int64_t>(text.size()));
      store.FileClose(h);
    }
  }

  // The store's bytes as its pages see them (after the part header).
  Bytes Logical() {
    TQSFSHugeFile file(file_, true, false, false, -1);
    EXPECT_TRUE(file.Open(false, true));
    Bytes out(static_cast<size_t>(file.GetSize()));
    file.ReadBuffer(out.data(), static_cast<int64_t>(out.size()));
    return out;
  }

  // What a cut commit leaves: the old bytes of some pages synced in the
  // journal, those pages half overwritten, and the store grown.
  void CutCommit() {
    const Bytes committed = Logical();
    const std::vector<int32_t> pages = {0, 1, 3};
    TStoreJournal journal(file_, {});
    journal.Begin(static_cast<int64_t>(committed.size()), kPageSize);
    for (int32_t p : pages) journal.Add(p, committed.data() + size_t(p) * kPageSize, kPageSize);
    journal.Harden();
    Bytes scribbled = committed;
    for (int32_t p : pages)
      for (size_t i = size_t(p) * kPageSize; i < size_t(p) * kPageSize + kPageSize / 2; ++i)
        scribbled[i] ^= 0x5A;
    scribbled.resize(scribbled.size() + 2 * kPageSize, 0x77);
    TQSFSHugeFile file(file_, false, false, false, -1);
    ASSERT_TRUE(file.Open(false, true));
    file.SetPosition(0);
    file.WriteBuffer(scribbled.data(), static_cast<int64_t>(scribbled.size()));
  }

  faults::TTempDir dir_;
  const std::string file_ = dir_ / "Vault.vltlgr";
  const std::string copy_ = dir_ / "Vault (before repair).vltlgr";
};

TEST_P(RepairCopyTest, TheCopyIsTheLastCommitOrNothing) {
  const CopyCase c = GetParam();
  const Bytes committed = ReadFile(file_);
  int holder = -1;
  if (c.beside != Beside::Nothing) CutCommit();
  if (c.beside == Beside::Writer) {
    holder = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  }
  const Bytes before = ReadFile(file_);
  std::error_code error;
  bool refused = false;
  try {
    error = KeepRepairCopy(file_, copy_);
  } catch (const EStoreInUse&) {
    refused = true;
  }
  if (holder >= 0) ::close(holder);
  EXPECT_FALSE(fs::exists(file_ + kRepairCopyTemporarySuffix));
  if (!c.copied) {
    EXPECT_TRUE(refused);
    EXPECT_FALSE(fs::exists(copy_));
    // The writer's journal and file are left to the writer.
    EXPECT_TRUE(ReadFile(file_) == before);
    EXPECT_TRUE(TStoreJournal::Hot(file_, {}));
    return;
  }
  ASSERT_FALSE(refused);
  ASSERT_FALSE(error) << error.message();
  EXPECT_TRUE(ReadFile(copy_) == committed);
  // The file is its last commit too, with no journal left to roll back into
  // it (or into the copy, should it be put back).
  EXPECT_TRUE(ReadFile(file_) == committed);
  EXPECT_FALSE(fs::exists(TStoreJournal::NameFor(file_)));
  TQSingleFileSystem reopened(copy_, 0, false, "pw", "", "", kPageSize, 2, -1);
  EXPECT_EQ(reopened.Directory().ItemCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairCopyTest,
                         ::testing::Values(CopyCase{Beside::Nothing, true},
                                           CopyCase{Beside::CutCommit, true},
                                           CopyCase{Beside::Writer, false}));

// A cancelled copy leaves no part of it; the progress heard counts up to
// the whole file before the copy gets its name.
TEST_F(RepairCopyTest, ProgressIsHeardFromTheStartAndCanStopTheCopy) {
  const Bytes committed = ReadFile(file_);
  std::vector<double> heard;
  EXPECT_FALSE(KeepRepairCopy(file_, copy_, [&](double percent) {
    // Heard before the first byte is written.
    if (heard.empty()) {
      EXPECT_EQ(fs::file_size(file_ + kRepairCopyTemporarySuffix), 0u);
    }
    heard.push_back(percent);
    return true;
  }));
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), 0);
  EXPECT_EQ(heard.back(), 100);
  EXPECT_TRUE(ReadFile(copy_) == committed);
  fs::remove(copy_);
  for (size_t stop_at : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(stop_at);
    size_t steps = 0;
    EXPECT_EQ(KeepRepairCopy(file_, copy_, [&](double) { return steps++ < stop_at; }),
              std::errc::operation_canceled);
    EXPECT_FALSE(fs::exists(copy_));
    EXPECT_FALSE(fs::exists(file_ + kRepairCopyTemporarySuffix));
    EXPECT_TRUE(ReadFile(file_) == committed);
  }
}

}  // namespace
}  // namespace vl
