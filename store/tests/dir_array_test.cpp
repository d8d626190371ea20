/*
 * Covers the directory table in three steps: mask matching and path splitting as free functions,
 * path resolution and parent checks on a TDIRArray filled in memory, and a real store file whose
 * saved parents form a cycle. Items are known by their index, and parent -1 means the root. The
 * damage is done by overwriting an item directly, so the loop gets as far as the code that walks
 * parents.
 */
#include "store/dir_array.h"

#include <gtest/gtest.h>

#include "store/corruption.h"
#include "store/dir_manager.h"
#include "store/single_file_system.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

TEST(DirArrayTest, MatchFileMask) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  // "*.*" matches a name without a dot as well. "*abc" on "abcabc" fails if the matcher settles
  // for the first "abc", because three characters are then left over; the star has to take more
  // and try again.
  const Case cases[] = {
      {"a.dat", "*.dat", true},      {"A.DAT", "*.dat", true},     {"a.dat", "*.*", true},
      {"noext", "*.*", true},        {"a.dat", "?.dat", true},     {"ab.dat", "?.dat", false},
      {"a.dat", "a*t", true},        {"a.dat", "a*x", false},      {"a.dat.bak", "*.dat", false},
      {"aaa", "*a*a*a*a", false},    {"", "*", true},              {"x", "", false},
      {"abcabc", "*abc", true},      {"ab", "a?*", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchFileMask(c.name, c.mask, true), c.match) << c.name << " " << c.mask;
  }
  EXPECT_FALSE(MatchFileMask("A.DAT", "*.dat", false));
  // Long runs of stars stay linear.
  EXPECT_FALSE(MatchFileMask(std::string(5000, 'a'), std::string(200, '*') + "b", true));
}

TEST(DirArrayTest, SplitPath) {
  struct Case {
    const char* path;
    bool split;
    const char* dir;
    const char* name;
  };
  // One trailing separator is dropped before the split, so "x\y\" gives "x" and "y". An item
  // directly under the root keeps the separator itself as its folder.
  const Case cases[] = {
      {"a.dat", false, "", ""},       {"\\a.dat", true, "\\", "a.dat"},
      {"x\\y/z", true, "x\\y", "z"},  {"x\\y\\", true, "x", "y"},
      {"/", false, "", ""},
  };
  for (const auto& c : cases) {
    std::string dir, name;
    EXPECT_EQ(SplitPath(c.path, dir, name), c.split) << c.path;
    if (c.split) {
      EXPECT_EQ(dir, c.dir) << c.path;
      EXPECT_EQ(name, c.name) << c.path;
    }
  }
}

TEST(DirArrayTest, ResolvePathsAndRefuseParentCycles) {
  TDIRArray a;
  auto add = [&](const char* name, int32_t parent, bool folder) {
    TDIRItem item;
    item.SetName(name);
    item.ParentID = parent;
    item.IsDirectory = folder ? 1 : 0;
    item.Attributes = folder ? kFileAttributeDirectory : 0;
    a.AppendItem(item);
  };
  add("sub", -1, true);      // 0
  add("f.dat", 0, false);    // 1
  add("F.DAT", -1, false);   // 2: same name, other folder
  add("deep", 0, true);      // 3
  // The second argument is the folder to start from, and a leading separator overrides it. Results
  // from 0 up are indexes, -1 is the root, -2 a malformed path or bad start, and -3 a well-formed
  // path that finds nothing.
  EXPECT_EQ(a.ResolvePath("sub\\f.dat", -1), 1);
  EXPECT_EQ(a.ResolvePath("/f.dat", 0), 2);
  EXPECT_EQ(a.ResolvePath("f.dat", 0), 1);
  EXPECT_EQ(a.ResolvePath("sub/deep/../F.dat", -1), 1);
  EXPECT_EQ(a.ResolvePath("..\\..\\f.dat", 3), 2);  // ".." stops at the root
  EXPECT_EQ(a.ResolvePath("sub\\\\f.dat", -1), -2);
  EXPECT_EQ(a.ResolvePath("", -1), -2);
  EXPECT_EQ(a.ResolvePath("x", 99), -2);
  EXPECT_EQ(a.ResolvePath("nothing", -1), -3);
  EXPECT_EQ(a.ResolvePath("\\", 3), -1);
  EXPECT_EQ(a.GetFullPath(1), "\\sub\\f.dat");
  EXPECT_TRUE(a.ParentsSound(false, nullptr));
  // Damage: a folder that is its own grandparent, and an item under a file.
  TDIRItem loop = a.ReadItem(0);
  // Item 3 already has parent 0, so this closes the loop 0 -> 3 -> 0.
  loop.ParentID = 3;
  a.UpdateItem(loop, 0);
  add("orphan", 2, false);  // 4
  EXPECT_FALSE(a.ParentsSound(false, nullptr));
  EXPECT_EQ(a.GetFullPath(1).size() < 1000, true);  // bounded walk
  std::vector<int32_t> dropped;
  EXPECT_FALSE(a.ParentsSound(true, &dropped));
  // Items 0 and 3 form the loop, 1 hangs below it and 4 sits under a file. Only item 2 survives.
  EXPECT_EQ(dropped, (std::vector<int32_t>{0, 1, 3, 4}));
  EXPECT_EQ(a.LiveCount(), 1);
  EXPECT_EQ(a.ResolvePath("f.dat", -1), 2);
}

TEST(DirArrayTest, StoredParentCycleIsCorruption) {
  faults::TTempDir dir;
  const std::string path = dir / "cycle.vltlgr";
  {
    auto fs = faults::MakeStore(path);
    ASSERT_TRUE(fs->ForceDirectories("a\\b"));
    ASSERT_EQ(faults::PutFile(*fs, "a\\b\\f", faults::Pattern(30, 1)), 30);
    // Bypass the rename check: point folder a at its own child b.
    TDIRItem a = fs->Directory().ReadItem(fs->Directory().FindItem("a"));
    a.ParentID = fs->Directory().FindItem("a\\b");
    // Both lookups finish before WriteItem runs, while the path to a still resolves.
    fs->Directory().WriteItem(fs->Directory().FindItem("a"), a);
  }
  EXPECT_THROW(faults::OpenStore(path), EStoreCorrupted);
  // The normal open refuses the cycle, whereas this one drops a, b and the file below them, and
  // Repair then logs them by bare name.
  auto fs = TQSingleFileSystem::OpenForRepair(path, "");
  EXPECT_EQ(fs->Directory().DroppedItems().size(), 3u);
  std::string log;
  ASSERT_TRUE(fs->Repair(log, true));
  EXPECT_EQ(log, "Directory \"a\" deleted. \r\nDirectory \"b\" deleted. \r\nFile \"f\" deleted. \r\n");
  EXPECT_FALSE(fs->FileExists("a"));
}

}  // namespace
}  // namespace vl
