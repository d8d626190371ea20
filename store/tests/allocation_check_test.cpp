// The opening path does not trust free-space maps that disagree with the
// pages the directory and the file page maps use.
#include <gtest/gtest.h>

#include <cstring>

#include "store/corruption.h"
#include "store/file_pages.h"
#include "store/free_space.h"
#include "store/single_file_system.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/store_census.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::Pattern;
using faults::TTempDir;

// The data pages of a file, read from its chain.
std::vector<int32_t> DataPages(const std::string& path, const std::string& name) {
  auto fs = faults::OpenStore(path, "", 0x40);
  return ReadFilePages(fs->PageFile(), fs->Directory().ReadItem(fs->Directory().FindItem(name))).data_pages;
}

TEST(AllocationCheckTest, PagesInUseThatTheMapsCallFreeAreMarkedAtOpen) {
  TTempDir dir;
  const std::string path = dir / "m.vltlgr";
  {
    auto fs = faults::MakeStore(path);
    faults::PutFile(*fs, "a", Pattern(3000, 1));
  }
  const std::vector<int32_t> pages = DataPages(path, "a");
  {
    // The maps lose two of the file's pages (what a map page written
    // without its file's map once left behind).
    TPageFileManager pf(path, 0x22, "", "", "", false, faults::kSmallPage, 2, -1);
    TFreeSpaceManager maps(pf);
    TIntegerArray lost(0, 1, 10);
    lost.Add(pages[1]);
    lost.Add(pages[4]);
    maps.FreePages(lost);
    ASSERT_TRUE(maps.PageFree(pages[1]));
  }
  {
    auto fs = faults::OpenStore(path);
    census::ExpectMapsAgree(*fs);
    // New files no longer take the pages of "a".
    faults::PutFile(*fs, "b", Pattern(4000, 2));
    faults::PutFile(*fs, "c", Pattern(600, 3));
  }
  auto fs = faults::OpenStore(path);
  std::vector<uint8_t> back;
  ASSERT_TRUE(faults::GetFile(*fs, "a", back));
  EXPECT_EQ(back, Pattern(3000, 1));
  ASSERT_TRUE(faults::GetFile(*fs, "b", back));
  EXPECT_EQ(back, Pattern(4000, 2));
  census::ExpectMapsAgree(*fs);
}

TEST(AllocationCheckTest, APageThatTwoFilesClaimAsksForRepair) {
  TTempDir dir;
  const std::string path = dir / "m.vltlgr";
  {
    auto fs = faults::MakeStore(path);
    faults::PutFile(*fs, "a", Pattern(1500, 1));
    faults::PutFile(*fs, "b", Pattern(1500, 2));
  }
  const int32_t shared = DataPages(path, "b")[0];
  {
    auto fs = faults::OpenStore(path, "", 0x40);
    const TFilePages a = ReadFilePages(fs->PageFile(), fs->Directory().ReadItem(fs->Directory().FindItem("a")));
    TPageBuffer map;
    fs->PageFile().InitPageBuffer(map);
    ASSERT_TRUE(fs->PageFile().ReadPage(map, a.map_pages[0], -1, {}, false));
    std::memcpy(map.Data.data() + 4, &shared, 4);
    fs.reset();
    TPageFileManager pf(path, 0x22, "", "", "", false, faults::kSmallPage, 2, -1);
    ASSERT_TRUE(pf.WritePage(map, a.map_pages[0], -1, {}));
  }
  try {
    faults::OpenStore(path);
    ADD_FAILURE() << "opened";
  } catch (const EStoreCorrupted& e) {
    EXPECT_EQ(e.PageNo(), shared);
    EXPECT_NE(e.Message().find("needs to be repaired"), std::string::npos) << e.Message();
  }
  EXPECT_NO_THROW(faults::OpenStore(path, "", 0x40));  // reading is still allowed
}

}  // namespace
}  // namespace vl
