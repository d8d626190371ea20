// The file system's write-back buffer: however many writes fall in a data
// page between two commits, the page reaches the store file once, enciphered
// once; reads see what waits, and what waits survives set-size, delete and
// a reopen as the writes left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "store/single_file_system.h"
#include "store/tests/crash_disk.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/store_census.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;

struct TWriteBackCase {
  const char* name;
  std::string password;
  // Writes of `piece` bytes, each at `stride` x i from `from`, in this
  // order of i; the file holds `initial` bytes committed before.
  int64_t initial;
  int64_t from;
  int32_t piece;
  int64_t stride;
  std::vector<int> order;
};

std::vector<int> Interleaved(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; i += 2) out.push_back(i);
  for (int i = 1; i < n; i += 2) out.push_back(i);
  return out;
}

std::vector<int> Ascending(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(i);
  return out;
}

TEST(WriteBackTest, EachTouchedPageIsWrittenOncePerCommit) {
  const TWriteBackCase cases[] = {
      {"appending records to an empty file, encrypted", "pw", 0, 0, 73, 73, Ascending(300)},
      {"appending past committed bytes, plain", "", 5000, 5000, 40, 40, Ascending(400)},
      {"patching committed pages out of order, encrypted", "pw", 30000, 17, 25, 90,
       Interleaved(300)},
      {"writes with gaps growing the file, encrypted", "pw", 1000, 1500, 10, 300, Ascending(80)},
  };
  for (const TWriteBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    faults::TTempDir dir(faults::MemoryBackedBase());
    const std::string path = dir / "write_back.vltlgr";
    Bytes expected = faults::Pattern(static_cast<size_t>(c.initial), 3);
    {
      auto fs = faults::MakeStore(path, c.password);
      ASSERT_EQ(faults::PutFile(*fs, "a", expected), static_cast<int32_t>(expected.size()));
    }
    auto recorder = std::make_shared<crash::TCrashRecorder>();
    recorder->recording = false;
    auto fs = faults::OpenStore(path, c.password, 0x22, recorder->Factory());
    const int32_t page_size = fs->PageFile().PageSize();
    const int32_t h = fs->FileOpen("a", 2);
    ASSERT_GE(h, 0);
    recorder->recording = true;
    for (int i : c.order) {
      const int64_t at = c.from + c.stride * i;
      const Bytes piece = faults::Pattern(static_cast<size_t>(c.piece), static_cast<uint8_t>(i));
      ASSERT_EQ(fs->FileSeek(h, 0, at), at);
      ASSERT_EQ(fs->FileWrite(h, piece.data(), c.piece), c.piece);
      if (expected.size() < static_cast<size_t>(at + c.piece)) {
        expected.resize(static_cast<size_t>(at + c.piece), 0);
      }
      std::copy(piece.begin(), piece.end(), expected.begin() + at);
    }
    // Reads before the commit see the waiting bytes.
    Bytes back(expected.size());
    ASSERT_EQ(fs->FileSeek(h, 0, 0), 0);
    ASSERT_EQ(fs->FileRead(h, back.data(), static_cast<int32_t>(back.size())),
              static_cast<int32_t>(back.size()));
    EXPECT_EQ(back, expected);
    ASSERT_TRUE(fs->FileFlush(h));

    // Writes into the file's data pages in the store file (not its journal).
    std::map<int32_t, int> writes;
    census::FilePages(
        fs->PageFile(), fs->Directory().ReadItem(fs->Directory().FindItem("a")), [](int32_t) {},
        [&](int32_t page) { writes[page] = 0; });
    for (const crash::TOp& op : recorder->Ops()) {
      if (op.kind != crash::TOp::kWrite || op.file != recorder->FileId(path)) continue;
      for (int64_t at = op.offset; at < op.offset + static_cast<int64_t>(op.bytes.size());
           at += page_size) {
        const auto page = writes.find(static_cast<int32_t>(at / page_size));
        if (page != writes.end()) ++page->second;
      }
    }
    // Every page from the first write's to the last write's (no stride
    // skips a page) was written, once.
    const int64_t d = page_size - static_cast<int64_t>(TPageHeader::kSize);
    const int64_t end = c.from + c.stride * static_cast<int64_t>(c.order.size() - 1) + c.piece;
    int touched = 0;
    for (const auto& [page_no, count] : writes) {
      if (count > 0) ++touched;
      EXPECT_LE(count, 1) << "page " << page_no;
    }
    // (A write past the end also zeroes the rest of the old last page.)
    EXPECT_EQ(touched, (end - 1) / d - std::min(c.from, c.initial) / d + 1);
    fs->FileClose(h);
    fs.reset();

    auto again = faults::OpenStore(path, c.password);
    Bytes stored;
    ASSERT_TRUE(faults::GetFile(*again, "a", stored));
    EXPECT_EQ(stored, expected);
  }
}

TEST(WriteBackTest, WaitingPagesMeetSetSizeDeleteAndCreate) {
  faults::TTempDir dir(faults::MemoryBackedBase());
  const std::string path = dir / "write_back.vltlgr";
  auto fs = faults::MakeStore(path, "pw");
  const Bytes big = faults::Pattern(20000, 5);
  ASSERT_EQ(faults::PutFile(*fs, "a", big), 20000);
  const int32_t a = fs->FileOpen("a", 2);
  const int32_t b = fs->FileOpen("b", TQSingleFileSystem::kCreateMode);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  fs->BeginCommitGroup();
  // a: patched, then cut inside the patch and grown again (zeros past the
  // cut, not the patch's bytes); b: written into pages "a" gave back.
  const Bytes patch = faults::Pattern(6000, 9);
  fs->FileSeek(a, 0, 7000);
  ASSERT_EQ(fs->FileWrite(a, patch.data(), 6000), 6000);
  ASSERT_EQ(fs->FileSetSize(a, 9000), 9000);
  ASSERT_EQ(fs->FileSetSize(a, 15000), 15000);
  const Bytes other = faults::Pattern(12000, 11);
  fs->FileSeek(b, 0, 0);
  ASSERT_EQ(fs->FileWrite(b, other.data(), 12000), 12000);
  fs->EndCommitGroup(true);
  Bytes expected_a(big.begin(), big.begin() + 7000);
  expected_a.insert(expected_a.end(), patch.begin(), patch.begin() + 2000);
  expected_a.resize(15000, 0);
  fs->FileClose(a);
  fs->FileClose(b);
  // A file made over a closed one whose pages still wait.
  const int32_t c = fs->FileOpen("c", TQSingleFileSystem::kCreateMode);
  ASSERT_EQ(fs->FileWrite(c, patch.data(), 5000), 5000);
  fs->FileClose(c);
  ASSERT_EQ(faults::PutFile(*fs, "c", other), 12000);
  fs.reset();

  auto again = faults::OpenStore(path, "pw");
  Bytes got;
  ASSERT_TRUE(faults::GetFile(*again, "a", got));
  EXPECT_EQ(got, expected_a);
  ASSERT_TRUE(faults::GetFile(*again, "b", got));
  EXPECT_EQ(got, other);
  ASSERT_TRUE(faults::GetFile(*again, "c", got));
  EXPECT_EQ(got, other);
}

}  // namespace
}  // namespace vl
