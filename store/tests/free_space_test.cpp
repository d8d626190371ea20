#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "store/corruption.h"
#include "store/free_space.h"
#include "store/page_file.h"
#include "store/tests/fault_file.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::TTempDir;

std::vector<int32_t> Items(const TIntegerArray& a) {
  return std::vector<int32_t>(a.Data(), a.Data() + a.Count());
}

// A store on disk with its free-space manager, reopened at will.
struct Store {
  // page_size 0 opens the existing store.
  Store(const std::string& path, int32_t page_size, int32_t extent) : path(path) {
    if (page_size == 0) {
      Reopen();
      return;
    }
    pf = std::make_unique<TPageFileManager>(path, TPageFileManager::kCreateMode, "", "", "", false,
                                            page_size, extent, -1);
    fsm = std::make_unique<TFreeSpaceManager>(*pf);
  }
  void Reopen(TPartFileFactory factory = {}) {
    fsm.reset();
    pf.reset();
    pf = std::make_unique<TPageFileManager>(path, 0x12, "", "", "", false, 544, 2, -1,
                                            std::move(factory));
    fsm = std::make_unique<TFreeSpaceManager>(*pf);
  }
  std::vector<int32_t> Get(int32_t count, int32_t near, bool uniform) {
    TIntegerArray pages(0, 1, 100);
    EXPECT_TRUE(fsm->GetPages(count, near, uniform, pages));
    return Items(pages);
  }
  void Free(const std::vector<int32_t>& list) {
    TIntegerArray pages(0, 1, 100);
    for (int32_t p : list) pages.Add(p);
    fsm->FreePages(pages);
  }
  int64_t LogicalSize() { return pf->File().GetSize(); }

  std::string path;
  std::unique_ptr<TPageFileManager> pf;
  std::unique_ptr<TFreeSpaceManager> fsm;
};

TEST(FreeSpaceTest, GeometryOfTheThreeFileModes) {
  struct Case {
    int32_t page_size, x, pb, e, gb, g;
  };
  const Case cases[] = {
      {544, 2, 512, 2048, 512, 4096},
      {4096, 8, 4064, 4064, 4064, 32512},
      {8192, 16, 8160, 4080, 8160, 65280},
  };
  for (const Case& c : cases) {
    const TMapGeometry g = TMapGeometry::Compute(c.page_size, c.x);
    EXPECT_EQ(g.PB, c.pb);
    EXPECT_EQ(g.E, c.e);
    EXPECT_EQ(g.GB, c.gb);
    EXPECT_EQ(g.G, c.g);
    EXPECT_EQ(g.G % g.E, 0);
  }
}

TEST(FreeSpaceTest, FirstAllocationMakesTheMapsAndAMixedExtent) {
  TTempDir dir;
  Store s(dir / "s.vltlgr", 4096, 8);
  EXPECT_EQ(s.Get(1, 1, false), std::vector<int32_t>{4});
  EXPECT_EQ(Items(s.fsm->PFSPageMap()), std::vector<int32_t>{1});
  EXPECT_EQ(Items(s.fsm->GAMPageMap()), std::vector<int32_t>{2});
  EXPECT_EQ(s.pf->Header().PageCount, 9);
  EXPECT_EQ(s.LogicalSize(), 9 * 4096);
  EXPECT_FALSE(s.fsm->ExtentFree(0));
  EXPECT_TRUE(s.fsm->ExtentMixed(0));
  for (int32_t p = 1; p <= 4; ++p) EXPECT_FALSE(s.fsm->PageFree(p)) << p;
  for (int32_t p = 5; p <= 8; ++p) EXPECT_TRUE(s.fsm->PageFree(p)) << p;
  // The maps and counts are on disk.
  s.Reopen();
  EXPECT_EQ(s.pf->Header().PFSPageCount, 1);
  EXPECT_EQ(s.pf->Header().GAMPageCount, 1);
  EXPECT_TRUE(s.fsm->ExtentMixed(0));
  EXPECT_EQ(s.Get(2, 1, false), (std::vector<int32_t>{5, 6}));
}

TEST(FreeSpaceTest, UniformRequestsTakeWhollyFreeExtentsOnly) {
  TTempDir dir;
  Store s(dir / "u.vltlgr", 544, 2);
  EXPECT_EQ(s.Get(1, 1, false), std::vector<int32_t>{4});  // extent 1 (pages 3, 4): SGAM + new
  EXPECT_EQ(s.Get(2, 1, false), (std::vector<int32_t>{5, 6}));
  s.Free({5});  // extent 2 (pages 5, 6) is now mixed with page 5 free
  // A uniform request far from it skips the free page of the mixed extent.
  const std::vector<int32_t> uniform = s.Get(2, 100, true);
  EXPECT_EQ(uniform, (std::vector<int32_t>{7, 8}));
  EXPECT_FALSE(s.fsm->ExtentFree(3));
  EXPECT_FALSE(s.fsm->ExtentMixed(3));
  EXPECT_TRUE(s.fsm->PageFree(5));
  // Near the mixed extent, even a uniform request takes its page.
  EXPECT_EQ(s.Get(1, 5, true), std::vector<int32_t>{5});
}

TEST(FreeSpaceTest, ReleasingAWholeExtentMakesItFree) {
  TTempDir dir;
  Store s(dir / "f.vltlgr", 4096, 8);
  s.Get(1, 1, false);
  const std::vector<int32_t> pages = s.Get(8, 100, true);  // extent 1: pages 9..16
  EXPECT_EQ(pages.front(), 9);
  s.Get(1, 100, true);  // page 17 keeps the end of the file in use
  EXPECT_FALSE(s.fsm->ExtentFree(1));
  s.Free(pages);
  EXPECT_TRUE(s.fsm->ExtentFree(1));
  EXPECT_FALSE(s.fsm->ExtentMixed(1));
  s.Reopen();
  EXPECT_TRUE(s.fsm->ExtentFree(1));
  EXPECT_EQ(s.fsm->FreeExtentCount(), 1);
}

TEST(FreeSpaceTest, ReleasingTheLastPagesCutsTheFile) {
  TTempDir dir;
  Store s(dir / "c.vltlgr", 544, 2);
  s.Get(1, 1, false);                        // page 4
  const std::vector<int32_t> tail = s.Get(6, 5, true);  // pages 5..10
  ASSERT_EQ(tail.back(), 10);
  const int32_t page_count = s.pf->Header().PageCount;
  s.Free({8, 9, 10});
  // Until the commit point the committed state may still name them.
  EXPECT_EQ(s.LogicalSize(), 11 * 544);
  s.pf->Commit();
  EXPECT_EQ(s.LogicalSize(), 8 * 544);  // just after page 7, the last in use
  EXPECT_EQ(s.pf->Header().PageCount, page_count);
  // Released pages come back (and the file grows again) when handed out.
  const std::vector<int32_t> again = s.Get(3, 8, false);
  EXPECT_EQ(again, (std::vector<int32_t>{8, 9, 10}));
  TPageBuffer page;
  s.pf->InitPageBuffer(page);
  page.Header.PageType = kPageTypeFileData;
  ASSERT_TRUE(s.pf->WritePage(page, 10, -1, {}));
  EXPECT_EQ(s.LogicalSize(), 11 * 544);
}

TEST(FreeSpaceTest, MapPagesAreNeverReleased) {
  TTempDir dir;
  Store s(dir / "m.vltlgr", 544, 2);
  s.Get(1, 1, false);
  s.Free({1, 2, 3, 0, -5, 1000});
  for (int32_t p = 1; p <= 4; ++p) EXPECT_FALSE(s.fsm->PageFree(p)) << p;
}

TEST(FreeSpaceTest, FailedGrowthLeavesMemoryAndDiskAsBefore) {
  // Fail the N-th write for N = 1, 2, ... until a growth that adds a map
  // region goes through; after each failure the store must still open with
  // the old counts and allocate normally.
  TTempDir dir;
  const std::string path = dir / "g.vltlgr";
  for (int64_t allowed = 0;; ++allowed) {
    auto injector = std::make_shared<faults::TFaultInjector>();
    {
      Store s(path, 544, 2);
      s.Get(4000, 1, true);  // most of the first PFS region (4096 pages)
    }
    Store s(path, 0, 0);
    s.Reopen(injector->Factory());
    const TStoreHeader before = s.pf->Header();
    injector->writes_allowed = allowed;
    TIntegerArray pages(0, 1, 100);
    bool grown = false;
    try {
      grown = s.fsm->GetPages(200, 4000, true, pages);  // needs a second PFS page
    } catch (const Exception&) {
      // a map page or the header could not be written
    }
    if (!grown) {
      EXPECT_EQ(pages.Count(), 0);
      EXPECT_EQ(s.pf->Header().PageCount, before.PageCount);
      EXPECT_EQ(s.pf->Header().PFSPageCount, before.PFSPageCount);
      EXPECT_EQ(s.fsm->PFSPageMap().Count(), 1);
    }
    injector->writes_allowed = INT64_MAX;
    s.Reopen();
    if (!grown) {
      EXPECT_EQ(s.pf->Header().PFSPageCount, 1) << allowed;
      EXPECT_EQ(s.pf->Header().PageCount, before.PageCount) << allowed;
    } else {
      EXPECT_EQ(s.pf->Header().PFSPageCount, 2);
    }
    TIntegerArray more(0, 1, 100);
    EXPECT_TRUE(s.fsm->GetPages(300, 1, true, more)) << allowed;
    s.Reopen();
    if (grown) break;
    ASSERT_LT(allowed, 20);
  }
}

TEST(FreeSpaceTest, DamagedMapsRaiseTheirErrors) {
  TTempDir dir;
  const std::string path = dir / "d.vltlgr";
  {
    Store s(path, 544, 2);
    s.Get(3, 1, false);
  }
  struct Case {
    int32_t page_no;
    size_t byte;  // inside the page
    const char* message;
  };
  const Case cases[] = {
      {1, 8, "TFreeSpaceManager.LoadPFS - can not load page, pageNo = 1"},   // page type
      {1, 40, "TFreeSpaceManager.LoadPFS - can not load page, pageNo = 1"},  // checksum
      {2, 8, "TFreeSpaceManager.LoadGAM - can not load page, pageNo = 2"},
      {3, 40, "TFreeSpaceManager.LoadGAM - can not load SGAM page, pageNo = 2"},
  };
  const std::vector<uint8_t> good = faults::ReadWholeFile(path);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    bytes[TPartFileHeader::kSize + c.page_no * 544 + c.byte] ^= 0x40;
    faults::WriteWholeFile(path, bytes);
    TPageFileManager pf(path, 0x12, "", "", "", false, 544, 2, -1);
    try {
      TFreeSpaceManager fsm(pf);
      ADD_FAILURE() << c.message;
    } catch (const EStoreCorrupted& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.PageNo(), c.page_no);
    }
  }
}

}  // namespace
}  // namespace vl
