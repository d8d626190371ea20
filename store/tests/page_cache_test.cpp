// The page cache: a data page read in part has its whole-page checksum
// summed once for all its later reads, and with room for plain pages is
// deciphered once too; damage is still reported on a page's first read and
// after every write of it; every write, set-size, delete and reuse of a
// page is seen by the next read; the bound holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "store/file_pages.h"
#include "store/page_cache.h"
#include "store/single_file_system.h"
#include "store/store_status.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;
using faults::OpenStore;
using faults::Pattern;
using faults::TTempDir;

TEST(PageCacheTest, HoldsWhatWasPutWithinItsBoundAndSparesPagesReadSinceTheLastSweep) {
  TPageCache cache(350);
  cache.SetDataSize(100);  // room for three
  for (int32_t page : {1, 2, 3}) {
    uint8_t* slot = cache.Put(page);
    ASSERT_NE(slot, nullptr);
    std::memset(slot, page, 100);
  }
  ASSERT_NE(cache.Find(1), nullptr);  // read again: spared by the next sweep
  std::memset(cache.Put(4), 4, 100);
  EXPECT_EQ(cache.Count(), 3);
  EXPECT_LE(cache.Bytes(), cache.Limit());
  EXPECT_EQ(cache.Find(2), nullptr);
  for (int32_t page : {1, 3, 4}) {
    const uint8_t* held = cache.Find(page);
    ASSERT_NE(held, nullptr) << page;
    EXPECT_EQ(held[99], page);
  }
  // Putting a page held already reuses its room.
  EXPECT_EQ(cache.Put(3), cache.Find(3));
  EXPECT_EQ(cache.Count(), 3);

  cache.Drop(3);
  EXPECT_EQ(cache.Find(3), nullptr);
  cache.DropFrom(4);
  EXPECT_EQ(cache.Find(4), nullptr);
  EXPECT_NE(cache.Find(1), nullptr);

  cache.SetLimit(100);
  EXPECT_LE(cache.Count(), 1);
  cache.SetLimit(99);  // less than one page keeps nothing
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.Put(7), nullptr);
  cache.SetLimit(1000);
  EXPECT_NE(cache.Put(7), nullptr);
  cache.SetDataSize(50);  // another page size: nothing held is of use
  EXPECT_EQ(cache.Count(), 0);
}

// Reads count bytes at pos of `name`; LastError in status.
Bytes ReadAt(TQSingleFileSystem& fs, const std::string& name, int64_t pos, int32_t count,
             int32_t& status) {
  Bytes out(static_cast<size_t>(count));
  const int32_t h = fs.FileOpen(name, 0);
  EXPECT_GE(h, 0);
  fs.FileSeek(h, 0, pos);
  const int32_t got = fs.FileRead(h, out.data(), count);
  status = fs.LastError();
  fs.FileClose(h);
  out.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return out;
}

Bytes Slice(const Bytes& bytes, int64_t pos, int32_t count) {
  return Bytes(bytes.begin() + pos, bytes.begin() + pos + count);
}

// The file offset of a byte in the data area of the index-th data page of
// `name`, past the bytes the tests read there.
int64_t DataPageByte(const std::string& path, const std::string& password,
                     const std::string& name, int index) {
  auto fs = OpenStore(path, password, 0x40);
  const TDIRItem& item = fs->Directory().ReadItem(fs->Directory().FindItem(name));
  const TFilePages pages = ReadFilePages(fs->PageFile(), item);
  EXPECT_GT(pages.data_pages.size(), static_cast<size_t>(index));
  return fs->PageFile().PageOffset(pages.data_pages.at(static_cast<size_t>(index))) +
         static_cast<int64_t>(TPageHeader::kSize) + 480;
}

// Flips the byte at offset, behind the back of any store object that has
// the file open.
void FlipByte(const std::string& path, int64_t offset) {
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  uint8_t byte = 0;
  ASSERT_EQ(::pread(fd, &byte, 1, offset), 1);
  byte ^= 0x5A;
  ASSERT_EQ(::pwrite(fd, &byte, 1, offset), 1);
  ::close(fd);
}

TEST(PageCacheTest, PageReadInPartIsCheckedOnceUnlessAnotherWriterMayChangeIt) {
  struct Case {
    const char* name;
    uint16_t mode;     // of the store object that reads
    int64_t limit;     // its bound for plain pages
    bool served;       // the second read is not summed again
  } const cases[] = {
      {"writable store, no plain pages", 0x22, 0, true},
      {"writable store, plain pages", 0x22, 1 << 20, true},
      {"read-only store that another writer may change", 0x00, 1 << 20, false},
      {"read-only exclusive store", 0x10, 1 << 20, true},
  };
  for (const std::string password : {"pw", ""}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (password.empty() ? ", plain" : ", encrypted"));
      TTempDir dir;
      const std::string path = dir / "c.vltlgr";
      const Bytes content = Pattern(3 * faults::kSmallData, 9);
      {
        auto fs = faults::MakeStore(path, password);
        ASSERT_EQ(faults::PutFile(*fs, "blob", content), static_cast<int32_t>(content.size()));
      }
      const int64_t damage = DataPageByte(path, password, "blob", 0);
      auto fs = OpenStore(path, password, c.mode);
      fs->SetPageCacheLimit(c.limit);
      int32_t status = -1;
      EXPECT_EQ(ReadAt(*fs, "blob", 10, 100, status), Slice(content, 10, 100));
      EXPECT_EQ(status, kStatusOk);
      FlipByte(path, damage);
      const Bytes again = ReadAt(*fs, "blob", 350, 100, status);
      EXPECT_EQ(fs->PageFile().PageCache().Count() > 0, c.served && c.limit > 0);
      if (c.served) {
        // Not summed again. Deciphered again from the damaged page unless
        // held plain: the cipher's chain may carry the damage.
        EXPECT_EQ(status, kStatusOk);
        if (c.limit > 0 || password.empty()) {
          EXPECT_EQ(again, Slice(content, 350, 100));
        }
      } else {
        EXPECT_EQ(status, kStatusChecksum);
      }
      // The undamaged next page reads as ever.
      EXPECT_EQ(ReadAt(*fs, "blob", 600, 100, status), Slice(content, 600, 100));
      EXPECT_EQ(status, kStatusOk);
      EXPECT_LE(fs->PageFile().PageCache().Bytes(), c.limit);
    }
  }
}

TEST(PageCacheTest, DamagedPageIsReportedOnItsFirstReadAndEveryReadAfter) {
  TTempDir dir;
  const std::string path = dir / "d.vltlgr";
  const Bytes content = Pattern(2 * faults::kSmallData, 4);
  {
    auto fs = faults::MakeStore(path, "pw");
    ASSERT_EQ(faults::PutFile(*fs, "blob", content), static_cast<int32_t>(content.size()));
  }
  FlipByte(path, DataPageByte(path, "pw", "blob", 1));
  auto fs = OpenStore(path, "pw");
  fs->SetPageCacheLimit(1 << 20);
  for (int pass = 0; pass < 2; ++pass) {
    int32_t status = -1;
    ReadAt(*fs, "blob", faults::kSmallData + 20, 40, status);
    EXPECT_EQ(status, kStatusChecksum) << pass;
    // A whole read of the same page too.
    ReadAt(*fs, "blob", faults::kSmallData, static_cast<int32_t>(faults::kSmallData), status);
    EXPECT_EQ(status, kStatusChecksum) << pass;
  }
  EXPECT_EQ(fs->PageFile().PageCache().Count(), 0);
}

TEST(PageCacheTest, EveryChangeOfACachedPageIsSeenByTheNextRead) {
  using Change = void (*)(TQSingleFileSystem& fs, Bytes& model);
  struct Case {
    const char* name;
    Change change;
  } const cases[] = {
      {"an overwrite in the page, waiting",
       [](TQSingleFileSystem& fs, Bytes& model) {
         const Bytes patch = Pattern(30, 77);
         const int32_t h = fs.FileOpen("blob", 2);
         fs.FileSeek(h, 0, 40);
         ASSERT_EQ(fs.FileWrite(h, patch.data(), 30), 30);
         std::copy(patch.begin(), patch.end(), model.begin() + 40);
         fs.FileClose(h);  // committed: the page is written through the page file
       }},
      {"an overwrite in the page, before any commit",
       [](TQSingleFileSystem& fs, Bytes& model) {
         const Bytes patch = Pattern(30, 78);
         const int32_t h = fs.FileOpen("blob", 2);
         fs.BeginCommitGroup();
         fs.FileSeek(h, 0, 70);
         ASSERT_EQ(fs.FileWrite(h, patch.data(), 30), 30);
         std::copy(patch.begin(), patch.end(), model.begin() + 70);
         fs.FileClose(h);
         // Read while the page waits in the write-back buffer; the group
         // ends (and the page is written) after the test's reads.
       }},
      {"a shrink and a growth by set-size",
       [](TQSingleFileSystem& fs, Bytes& model) {
         const int32_t h = fs.FileOpen("blob", 2);
         ASSERT_EQ(fs.FileSetSize(h, 50), 50);
         ASSERT_EQ(fs.FileSetSize(h, static_cast<int64_t>(model.size())),
                   static_cast<int64_t>(model.size()));
         std::fill(model.begin() + 50, model.end(), 0);
         fs.FileClose(h);
       }},
      {"a truncation to nothing and new content",
       [](TQSingleFileSystem& fs, Bytes& model) {
         const int32_t h = fs.FileOpen("blob", 2);
         ASSERT_EQ(fs.FileSetSize(h, 0), 0);
         fs.FileFlush(h);
         model = Pattern(model.size(), 91);
         ASSERT_EQ(fs.FileWrite(h, model.data(), static_cast<int32_t>(model.size())),
                   static_cast<int32_t>(model.size()));
         fs.FileClose(h);
       }},
      {"the file deleted and its pages taken by another",
       [](TQSingleFileSystem& fs, Bytes& model) {
         ASSERT_TRUE(fs.DeleteFile("blob"));
         model = Pattern(model.size(), 55);
         ASSERT_EQ(faults::PutFile(fs, "blob", model), static_cast<int32_t>(model.size()));
       }},
  };
  for (const int64_t limit : {int64_t{0}, int64_t{1} << 20})
  for (const std::string password : {"pw", ""}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (password.empty() ? ", plain" : ", encrypted") +
                   (limit > 0 ? ", plain pages kept" : ""));
      TTempDir dir;
      const std::string path = dir / "w.vltlgr";
      Bytes model = Pattern(3 * faults::kSmallData, 2);
      {
        auto fs = faults::MakeStore(path, password);
        ASSERT_EQ(faults::PutFile(*fs, "blob", model), static_cast<int32_t>(model.size()));
      }
      auto fs = OpenStore(path, password);
      fs->SetPageCacheLimit(limit);
      int32_t status = -1;
      // Parts of every page, so that each is checked and, with room, held.
      for (int64_t pos : {int64_t{30}, faults::kSmallData + 30, 2 * faults::kSmallData + 30}) {
        ASSERT_EQ(ReadAt(*fs, "blob", pos, 100, status), Slice(model, pos, 100));
      }
      ASSERT_EQ(fs->PageFile().PageCache().Count(), limit > 0 ? 3 : 0);
      c.change(*fs, model);
      for (int64_t pos = 0; pos + 100 <= static_cast<int64_t>(model.size()); pos += 60) {
        EXPECT_EQ(ReadAt(*fs, "blob", pos, 100, status), Slice(model, pos, 100)) << pos;
        EXPECT_EQ(status, kStatusOk);
      }
      fs->EndCommitGroup(true);
      for (int64_t pos = 0; pos + 100 <= static_cast<int64_t>(model.size()); pos += 60) {
        EXPECT_EQ(ReadAt(*fs, "blob", pos, 100, status), Slice(model, pos, 100)) << pos;
      }
      fs.reset();
      auto reopened = OpenStore(path, password);
      Bytes back;
      ASSERT_TRUE(faults::GetFile(*reopened, "blob", back));
      EXPECT_EQ(back, model);
    }
  }
}

// A page written after its check is summed again at its next read: damage
// that comes after the write is reported.
TEST(PageCacheTest, AWrittenPageIsCheckedAgain) {
  for (const int64_t limit : {int64_t{0}, int64_t{1} << 20}) {
    SCOPED_TRACE(limit);
    TTempDir dir;
    const std::string path = dir / "a.vltlgr";
    Bytes model = Pattern(2 * faults::kSmallData, 8);
    {
      auto fs = faults::MakeStore(path, "pw");
      ASSERT_EQ(faults::PutFile(*fs, "blob", model), static_cast<int32_t>(model.size()));
    }
    const int64_t damage = DataPageByte(path, "pw", "blob", 0);
    auto fs = OpenStore(path, "pw");
    fs->SetPageCacheLimit(limit);
    int32_t status = -1;
    ASSERT_EQ(ReadAt(*fs, "blob", 20, 50, status), Slice(model, 20, 50));
    const Bytes patch = Pattern(10, 200);
    const int32_t h = fs->FileOpen("blob", 2);
    fs->FileSeek(h, 0, 100);
    ASSERT_EQ(fs->FileWrite(h, patch.data(), 10), 10);
    fs->FileClose(h);  // committed
    FlipByte(path, damage);
    ReadAt(*fs, "blob", 20, 50, status);
    EXPECT_EQ(status, kStatusChecksum);
  }
}

TEST(PageCacheTest, ManyPagesReadInPartStayWithinTheBound) {
  TTempDir dir;
  const std::string path = dir / "b.vltlgr";
  const Bytes content = Pattern(40 * faults::kSmallData, 6);
  {
    auto fs = faults::MakeStore(path, "pw");
    ASSERT_EQ(faults::PutFile(*fs, "blob", content), static_cast<int32_t>(content.size()));
  }
  auto fs = OpenStore(path, "pw");
  fs->SetPageCacheLimit(5 * faults::kSmallData);
  for (int pass = 0; pass < 3; ++pass) {
    // Every page in part, in an order that is not the file's.
    for (int64_t k = 0; k < 40; ++k) {
      const int64_t pos = (k * 17 % 40) * faults::kSmallData + 100;
      int32_t status = -1;
      ASSERT_EQ(ReadAt(*fs, "blob", pos, 64, status), Slice(content, pos, 64)) << pos;
      ASSERT_EQ(status, kStatusOk);
      ASSERT_LE(fs->PageFile().PageCache().Bytes(), 5 * faults::kSmallData);
    }
  }
  EXPECT_EQ(fs->PageFile().PageCache().Count(), 5);
}

}  // namespace
}  // namespace vl
