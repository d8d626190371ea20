/*
 * Checks how a file's bytes are mapped to pages. Map pages form a chain: each holds 32-bit numbers
 * of data pages and links to the next, with -1 at the end. Resize and Write on a TTestStore take
 * and release pages, and GetMaps reads the chain back from the first map page and the file size.
 * The fixture tests then change single values on disk with the store closed and check what GetMaps
 * refuses on the next open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/corruption.h"
#include "store/tests/temp_dir.h"
#include "store/tests/test_store.h"

namespace vl {
namespace {

using faults::TTempDir;
using faults::TTestFile;
using faults::TTestStore;

TEST(FilePageMapTest, PagesAndMapPagesForASize) {
  TTempDir dir;
  TTestStore s(dir / "n.vltlgr", "", 4096, 8);
  // A 4096-byte page has a 32-byte header, which leaves 4064 bytes, or 1016 entries of four bytes.
  EXPECT_EQ(s.ufpm().EntriesPerMapPage(), 1016);
  struct Case {
    int64_t size;
    int32_t data_pages, map_pages;
  };
  // The sizes sit on the boundaries: one byte over 4064 takes a second data page, and the 1017th
  // data page no longer fits in the first map page.
  const Case cases[] = {{4064, 1, 1}, {4065, 2, 1}, {1016 * 4064, 1016, 1}, {1017 * 4064, 1017, 2}};
  for (const Case& c : cases) {
    TTestFile f;
    ASSERT_TRUE(s.Resize(f, c.size));
    auto maps = s.ufpm().GetMaps(f.FirstMapPageNo, f.Size);
    EXPECT_EQ(maps.data_pages->Count(), c.data_pages) << c.size;
    EXPECT_EQ(maps.map_pages->Count(), c.map_pages) << c.size;
    ASSERT_TRUE(s.Resize(f, 0));
  }
  // The second map page is linked from the first, and both are on disk.
  TTestFile f;
  ASSERT_TRUE(s.Resize(f, 1017 * 4064));
  auto maps = s.ufpm().GetMaps(f.FirstMapPageNo, f.Size);
  // Copied because maps is replaced after the reopen and the old numbers are needed for the
  // comparison.
  const std::vector<int32_t> data(maps.data_pages->Data(), maps.data_pages->Data() + 1017);
  const int32_t second = (*maps.map_pages)[1];
  s.Reopen();
  maps = s.ufpm().GetMaps(f.FirstMapPageNo, f.Size);
  EXPECT_EQ((*maps.map_pages)[1], second);
  EXPECT_EQ(std::vector<int32_t>(maps.data_pages->Data(), maps.data_pages->Data() + 1017), data);
  TPageBuffer page;
  s.pf().InitPageBuffer(page);
  ASSERT_TRUE(s.pf().ReadPage(page, f.FirstMapPageNo, -1, {}, false, kPageTypeFileMap));
  EXPECT_EQ(page.Header.NextPageNo, second);
  ASSERT_TRUE(s.pf().ReadPage(page, second, -1, {}, false, kPageTypeFileMap));
  EXPECT_EQ(page.Header.NextPageNo, -1);
  int32_t entry;
  std::memcpy(&entry, page.Data.data(), 4);
  // The first map page holds entries 0 to 1015, so entry 1016 is the first one in the second.
  EXPECT_EQ(entry, data[1016]);
}

TEST(FilePageMapTest, TruncatingToZeroReleasesEverything) {
  TTempDir dir;
  TTestStore s(dir / "t.vltlgr", "", 544, 2);
  TTestFile keep;
  s.Write(keep, 0, std::vector<uint8_t>(100, 1));
  TTestFile f;
  s.Write(f, 0, std::vector<uint8_t>(3000, 7));
  std::vector<int32_t> used;
  // The page numbers must be collected before the resize, since afterwards the file has no map to
  // read them from.
  auto maps = s.ufpm().GetMaps(f.FirstMapPageNo, f.Size);
  for (auto* list : {maps.map_pages, maps.data_pages}) {
    used.insert(used.end(), list->Data(), list->Data() + list->Count());
  }
  ASSERT_TRUE(s.Resize(f, 0));
  EXPECT_EQ(f.FirstMapPageNo, -1);
  for (int32_t p : used) EXPECT_TRUE(s.fsm().PageFree(p)) << p;
  EXPECT_THROW(s.ufpm().GetMaps(-1, 0), Exception);
  EXPECT_THROW(s.ufpm().DeletePagesFromEOF(f.FirstMapPageNo, 0, 1), Exception);
}

TEST(FilePageMapTest, LargeFilesTakeWhollyFreeExtents) {
  TTempDir dir;
  TTestStore s(dir / "l.vltlgr", "", 4096, 8);
  TTestFile small;
  s.Write(small, 0, std::vector<uint8_t>(10, 1));
  TTestFile f;
  s.Write(f, 0, std::vector<uint8_t>(8 * 4064, 2));
  // Past one extent the file is uniform: once the near extent is full,
  // pages come from wholly free extents, never from mixed ones.
  s.Write(f, f.Size, std::vector<uint8_t>(8 * 4064, 3));
  auto maps = s.ufpm().GetMaps(f.FirstMapPageNo, f.Size);
  const TIntegerArray& data = *maps.data_pages;
  // Page numbers start at 1, so with eight pages to an extent, (page - 1) / 8 is the extent and
  // (page - 1) % 8 the place in it: pages 9 to 16 are extent 1. The loop skips new pages that
  // still fill the extent of data page 7.
  int32_t k = 8;
  while ((data[k] - 1) / 8 == (data[7] - 1) / 8) ++k;  // the near extent's rest
  ASSERT_LT(k, 16);
  EXPECT_EQ((data[k] - 1) % 8, 0) << "starts a fresh extent";
  for (int32_t i = k + 1; i < 16; ++i) EXPECT_EQ(data[i], data[i - 1] + 1);
  const int32_t extent = (data[k] - 1) / 8;
  // Neither mixed nor free means that the extent belongs wholly to one file.
  EXPECT_FALSE(s.fsm().ExtentMixed(extent));
  EXPECT_FALSE(s.fsm().ExtentFree(extent));
}

TEST(FilePageMapTest, RangesAndNegativePositions) {
  TTempDir dir;
  TTestStore s(dir / "r.vltlgr", "", 544, 2);
  TTestFile f;
  TIntegerArray pages(0, 1, 100);
  // The last two arguments are the byte count and the start position, in that order. The false
  // flag forbids growing the file.
  ASSERT_TRUE(s.ufpm().GetFilePages(f.FirstMapPageNo, f.Size, false, pages, 10, 0));
  EXPECT_EQ(pages.Count(), 0);  // no map: nothing, and no growth
  EXPECT_EQ(f.FirstMapPageNo, -1);
  s.Write(f, 10000, {1, 2, 3});  // a sparse write: the gap reads as zeros
  EXPECT_EQ(f.Size, 10003);
  std::vector<uint8_t> expected(10003, 0);
  expected[10000] = 1;
  expected[10001] = 2;
  expected[10002] = 3;
  EXPECT_EQ(s.ReadAll(f), expected);
  ASSERT_TRUE(s.ufpm().GetFilePages(f.FirstMapPageNo, f.Size, false, pages, 600, 500));
  EXPECT_EQ(pages.Count(), 3);  // bytes 500..1099 of 512-byte pages 0, 1, 2
  ASSERT_TRUE(s.ufpm().GetFilePages(f.FirstMapPageNo, f.Size, false, pages, 1000, 10000));
  // Position 10000 lies in page 19, and 10003 bytes fill pages 0 to 19, so one page is left to
  // return.
  EXPECT_EQ(pages.Count(), 1);  // only as far as the file has pages
  EXPECT_THROW(s.ufpm().GetFilePages(f.FirstMapPageNo, f.Size, true, pages, 10, -1), Exception);
  // Start plus count would overflow 64 bits, so this has to be refused before the sum is used.
  EXPECT_THROW(s.ufpm().GetFilePages(f.FirstMapPageNo, f.Size, true, pages, INT64_MAX, 10),
               Exception);
  EXPECT_THROW(s.Resize(f, -1), Exception);
  EXPECT_EQ(f.Size, 10003);
}

// A file of three map pages on the compact geometry whose chain or entries
// are then damaged on disk.
class DamagedMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is local, so it is closed before a test patches the file. f_ and other_ keep the
    // first map page and size for later opens.
    TTestStore s(path_, "", 544, 2);
    s.Write(f_, 0, std::vector<uint8_t>(300 * 512, 9));  // 300 pages: 128 entries per map page
    s.Write(other_, 0, std::vector<uint8_t>(512, 1));
    auto maps = s.ufpm().GetMaps(f_.FirstMapPageNo, f_.Size);
    map_pages_.assign(maps.map_pages->Data(), maps.map_pages->Data() + 3);
    other_data_ = (*s.ufpm().GetMaps(other_.FirstMapPageNo, other_.Size).data_pages)[0];
    // Taking a page and releasing it at once gives the number of a page that exists but is free.
    TIntegerArray one(0, 1, 10);
    ASSERT_TRUE(s.fsm().GetPages(1, 1, false, one));
    free_page_ = one[0];
    s.fsm().FreePages(one);
  }

  // Changes a 32-bit value at offset `at` of page `page_no` and fixes the
  // checksum (damage that the checksum does not see).
  void Patch(int32_t page_no, size_t at, int32_t value) {
    TTestStore s(path_, "", 0, 0);
    TPageBuffer page;
    s.pf().InitPageBuffer(page);
    ASSERT_TRUE(s.pf().ReadPage(page, page_no, -1, {}, false));
    // Offset 0 stands for the link in the header. Other offsets count from the start of the page
    // and must be at least 32: 36 becomes data byte 4, which is entry 1.
    if (at == 0) {
      page.Header.NextPageNo = value;
    } else {
      std::memcpy(page.Data.data() + at - 32, &value, 4);
    }
    ASSERT_TRUE(s.pf().WritePage(page, page_no, -1, {}));
  }

  void ExpectCorrupted(const char* what) {
    // A newly opened store has to read the chain from disk, so the patch is seen.
    TTestStore s(path_, "", 0, 0);
    EXPECT_THROW(s.ufpm().GetMaps(f_.FirstMapPageNo, f_.Size), EStoreCorrupted) << what;
  }

  TTempDir dir_;
  std::string path_ = dir_ / "d.vltlgr";
  TTestFile f_;
  TTestFile other_;
  std::vector<int32_t> map_pages_;
  int32_t other_data_ = 0;
  int32_t free_page_ = 0;
};

TEST_F(DamagedMapTest, LinkToADataPageIsRefused) {
  Patch(map_pages_[0], 0, other_data_);
  ExpectCorrupted("link to a data page");
}

TEST_F(DamagedMapTest, LinkThatEndsEarlyOrLeavesTheStoreIsRefused) {
  // 300 entries at 128 per page need three map pages, so a chain that ends after two is too short.
  Patch(map_pages_[1], 0, -1);
  ExpectCorrupted("early end");
  Patch(map_pages_[1], 0, 0x7FFFFFF0);
  ExpectCorrupted("link past the store");
}

TEST_F(DamagedMapTest, LoopingChainEndsAtTheSizesPageCount) {
  Patch(map_pages_[1], 0, map_pages_[0]);  // 0 -> 1 -> 0: read 3 pages and stop
  TTestStore s(path_, "", 0, 0);
  // The walk is bounded by the count from the size, not by the -1 link. The page read twice holds
  // valid entries, so nothing is raised.
  EXPECT_NO_THROW(s.ufpm().GetMaps(f_.FirstMapPageNo, f_.Size));
}

TEST_F(DamagedMapTest, EntriesMustBeUsedDataPages) {
  // Zero, a negative number and a number past the end are out of range. Page 1 is in range and in
  // use, so only its kind rules it out.
  for (int32_t bad : {0, -3, 0x7FFFFFFF, 1 /* a PFS page */}) {
    Patch(map_pages_[2], 32 + 4, bad);
    ExpectCorrupted("bad entry");
  }
  Patch(map_pages_[2], 32 + 4, free_page_);
  ExpectCorrupted("free page");
}

TEST_F(DamagedMapTest, SizeBeyondTheStoreIsRefused) {
  TTestStore s(path_, "", 0, 0);
  // At 512 bytes a page this size means 2^51 pages, far more than a 32-bit page number can count.
  EXPECT_THROW(s.ufpm().GetMaps(f_.FirstMapPageNo, int64_t{1} << 60), EStoreCorrupted);
  EXPECT_THROW(s.ufpm().GetMaps(f_.FirstMapPageNo, -5), EStoreCorrupted);
  EXPECT_THROW(s.ufpm().GetMaps(0, 100), EStoreCorrupted);
}

}  // namespace
}  // namespace vl
