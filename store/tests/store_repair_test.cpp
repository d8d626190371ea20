#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "platform/disk_space.h"
#include "store/corruption.h"
#include "store/single_file_system.h"
#include "store/store_status.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/temp_dir.h"
#include "platform/tests/umask_scope.h"

namespace vl {
namespace {

using faults::Exists;
using faults::GetFile;
using faults::kSmallData;
using faults::MakeStore;
using faults::OpenStore;
using faults::Pattern;
using faults::PutFile;
using faults::TTempDir;

struct TFileCase {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string own_password;
};

// Files of the sizes that matter around a 512-byte data area, with and
// without a password of their own, a file with a hole, and a folder.
std::vector<TFileCase> Files() {
  std::vector<TFileCase> out;
  int seed = 1;
  for (size_t size : {size_t{0}, size_t{1}, size_t{17}, size_t(kSmallData - 1), size_t(kSmallData + 1)}) {
    for (const char* own : {"", "own"}) {
      out.push_back({"f" + std::to_string(size) + (*own ? "p" : ""), Pattern(size, uint8_t(seed++)), own});
    }
  }
  std::vector<uint8_t> hole(3 * kSmallData + 5, 0);
  for (size_t i = 2 * kSmallData; i < hole.size(); ++i) hole[i] = uint8_t(i);
  out.push_back({"hole", hole, ""});
  out.push_back({"sub\\nested.dat", Pattern(600, 77), ""});
  return out;
}

void Fill(TQSingleFileSystem& fs, const std::vector<TFileCase>& files) {
  ASSERT_TRUE(fs.ForceDirectories("sub"));
  for (const auto& f : files) {
    if (f.name == "hole") {
      const int32_t h = fs.FileOpen(f.name, TQSingleFileSystem::kCreateMode);
      fs.FileSeek(h, 0, 2 * kSmallData);
      fs.FileWrite(h, f.bytes.data() + 2 * kSmallData, int32_t(f.bytes.size() - 2 * kSmallData));
      fs.FileClose(h);
    } else {
      ASSERT_EQ(PutFile(fs, f.name, f.bytes, f.own_password), int32_t(f.bytes.size())) << f.name;
    }
  }
  // A deleted file leaves a slot and pages that the copy drops.
  PutFile(fs, "gone", Pattern(2000, 4));
  ASSERT_TRUE(fs.DeleteFile("gone"));
}

void ExpectFiles(TQSingleFileSystem& fs, const std::vector<TFileCase>& files) {
  for (const auto& f : files) {
    std::vector<uint8_t> back;
    ASSERT_TRUE(GetFile(fs, f.name, back, f.own_password)) << f.name;
    EXPECT_EQ(back, f.bytes) << f.name;
  }
  EXPECT_FALSE(fs.FileExists("gone"));
  EXPECT_TRUE(fs.DirectoryExists("sub"));
}

TEST(StoreRepairTest, CompactRepairAndPasswordChangeKeepEveryFile) {
  enum class Op { kCompact, kRepair, kChange, kRemove, kSame };
  struct Case {
    std::string from;
    Op op;
    std::string to;  // the password afterwards
  };
  const Case cases[] = {
      {"", Op::kCompact, ""},        {"pw", Op::kCompact, "pw"},   {"", Op::kRepair, ""},
      {"pw", Op::kRepair, "pw"},     {"a", Op::kChange, "b"},      {"", Op::kChange, "b"},
      {"a", Op::kRemove, ""},        {"a", Op::kSame, "a"},
  };
  const auto files = Files();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to + " op " + std::to_string(int(c.op)));
    TTempDir dir;
    const std::string path = dir / "m.vltlgr";
    auto fs = MakeStore(path, c.from);
    Fill(*fs, files);
    const int64_t size_before = fs->GetStoreSize();
    std::string log;
    bool done = false;
    switch (c.op) {
      case Op::kCompact: done = fs->Repair(log, false); break;
      case Op::kRepair: done = fs->Repair(log, true); break;
      case Op::kChange: done = fs->ChangePassword("b", "", ""); break;
      case Op::kRemove: done = fs->ChangePassword("", "", ""); break;
      case Op::kSame: done = fs->ChangePassword("a", "", ""); break;
    }
    ASSERT_TRUE(done) << log;
    EXPECT_EQ(log, "");
    EXPECT_EQ(fs->IsEncrypted(), !c.to.empty());
    EXPECT_LT(fs->GetStoreSize(), size_before);  // the deleted file's pages are gone
    ExpectFiles(*fs, files);
    // The store reopened after its swap keeps the password it now has, for
    // the next maintenance on the same object.
    ASSERT_TRUE(fs->Repair(log, false)) << log;
    ExpectFiles(*fs, files);
    fs.reset();
    EXPECT_FALSE(Exists(path + "_new"));
    EXPECT_FALSE(Exists(path + "0"));
    if (c.from != c.to && !c.from.empty() && !c.to.empty()) {
      EXPECT_THROW(OpenStore(path, c.from), Exception);
    }
    auto again = OpenStore(path, c.to);
    ExpectFiles(*again, files);
  }
}

// Flips a byte in the first data page of `name`.
void DamageFirstDataPage(const std::string& path, const std::string& name) {
  int64_t offset;
  {
    auto fs = OpenStore(path, "pw", 0x40);
    const TDIRItem& item = fs->Directory().ReadItem(fs->Directory().FindItem(name));
    TPageBuffer map;
    fs->PageFile().InitPageBuffer(map);
    ASSERT_TRUE(fs->PageFile().ReadPage(map, item.FirstMapPageNo, -1, {}, false, kPageTypeFileMap));
    int32_t first_data;
    std::memcpy(&first_data, map.Data.data(), 4);
    offset = fs->PageFile().PageOffset(first_data) + 280 + 40;
  }
  auto bytes = faults::ReadWholeFile(path);
  bytes[static_cast<size_t>(offset)] ^= 0x5A;
  faults::WriteWholeFile(path, bytes);
}

TEST(StoreRepairTest, DamagedDataPageIsZeroInTheRepairAndAsReadInTheCompaction) {
  for (bool check_data : {true, false}) {
    TTempDir dir;
    const std::string path = dir / "dmg.vltlgr";
    {
      auto fs = MakeStore(path, "pw");
      PutFile(*fs, "good", Pattern(900, 1));
      PutFile(*fs, "bad", Pattern(900, 2));
    }
    DamageFirstDataPage(path, "bad");
    auto fs = OpenStore(path, "pw");
    std::string log;
    ASSERT_TRUE(fs->Repair(log, check_data)) << log;
    std::vector<uint8_t> back;
    ASSERT_TRUE(GetFile(*fs, "good", back));
    EXPECT_EQ(back, Pattern(900, 1));
    if (check_data) {
      // Kept, with the unreadable page zero and every other byte as it was.
      EXPECT_EQ(log, "File \"\\bad\": bytes 0..511 could not be read and are zero. \r\n");
      ASSERT_TRUE(GetFile(*fs, "bad", back));
      std::vector<uint8_t> expected = Pattern(900, 2);
      std::fill(expected.begin(), expected.begin() + kSmallData, 0);
      EXPECT_EQ(back, expected);
    } else {
      EXPECT_EQ(log, "");
      // Kept with the damaged page's bytes as they were read.
      ASSERT_TRUE(fs->FileExists("bad"));
      const int32_t h = fs->FileOpen("bad", 0);
      back.assign(900, 0);
      fs->FileSeek(h, 0, kSmallData);
      EXPECT_EQ(fs->FileRead(h, back.data(), 388), 388);
      EXPECT_TRUE(std::equal(back.begin(), back.begin() + 388, Pattern(900, 2).begin() + kSmallData));
    }
  }
}

TEST(StoreRepairTest, DamagedDirectoryOpensOnlyForRepair) {
  TTempDir dir;
  const std::string path = dir / "dirdmg.vltlgr";
  {
    auto fs = MakeStore(path, "pw");
    for (int i = 0; i < 4; ++i) PutFile(*fs, "f" + std::to_string(i), Pattern(100 + i, uint8_t(i)));
  }
  // Damage the directory page of item 2 (one item per page).
  int64_t offset;
  {
    auto fs = OpenStore(path, "pw", 0x40);
    offset = fs->PageFile().PageOffset(fs->Directory().Pages()[2]) + 280 + 300;
  }
  auto bytes = faults::ReadWholeFile(path);
  bytes[static_cast<size_t>(offset)] ^= 1;
  faults::WriteWholeFile(path, bytes);
  EXPECT_THROW(OpenStore(path, "pw"), EStoreCorrupted);
  EXPECT_THROW(TQSingleFileSystem::OpenForRepair(path, "wrong"), Exception);
  auto fs = TQSingleFileSystem::OpenForRepair(path, "pw");
  EXPECT_EQ(fs->FileOpen("f0", 0), -1);
  std::string log;
  ASSERT_TRUE(fs->Repair(log, true)) << log;
  // The page's one item is taken only if it still deciphers to an item.
  EXPECT_NE(log.find("the items on it that could be recognised are kept"), std::string::npos) << log;
  for (int i : {0, 1, 3}) {
    std::vector<uint8_t> back;
    ASSERT_TRUE(GetFile(*fs, "f" + std::to_string(i), back)) << i;
    EXPECT_EQ(back, Pattern(100 + i, uint8_t(i)));
  }
  // The repaired store is an ordinary writable one.
  EXPECT_EQ(PutFile(*fs, "new", Pattern(5, 5)), 5);
}

TEST(StoreRepairTest, DamagedFreeSpaceMapNeedsNoMapsToRepair) {
  TTempDir dir;
  const std::string path = dir / "pfs.vltlgr";
  {
    auto fs = MakeStore(path);
    PutFile(*fs, "a", Pattern(1300, 1));
    PutFile(*fs, "b", Pattern(40, 2));
  }
  auto bytes = faults::ReadWholeFile(path);
  bytes[280 + 544 * 1 + 32 + 3] ^= 0xFF;  // page 1: the first PFS page
  faults::WriteWholeFile(path, bytes);
  EXPECT_THROW(OpenStore(path), EStoreCorrupted);
  auto fs = TQSingleFileSystem::OpenForRepair(path, "");
  std::string log;
  ASSERT_TRUE(fs->Repair(log, true)) << log;
  EXPECT_EQ(log, "");
  for (auto [name, seed, size] : {std::tuple{"a", 1, 1300}, std::tuple{"b", 2, 40}}) {
    std::vector<uint8_t> back;
    ASSERT_TRUE(GetFile(*fs, name, back)) << name;
    EXPECT_EQ(back, Pattern(size, uint8_t(seed)));
  }
}

// A compaction's copy takes room for the store's pages in use only; the
// free pages of a store about to be compacted give their disk space back
// first, and the store reads the same.
TEST(StoreRepairTest, FreePagesNeedNoRoomAndGiveTheirSpaceBack) {
  TTempDir dir;
  const std::string path = dir / "free.vltlgr";
  const std::vector<uint8_t> keep = Pattern(3000, 1);
  {
    // The deleted file's pages lie before the kept one's: they stay in the
    // file, free.
    auto fs = MakeStore(path, "pw");
    PutFile(*fs, "gone", Pattern(256 * 1024, 2));
    PutFile(*fs, "keep", keep);
  }
  {
    auto fs = OpenStore(path, "pw");
    ASSERT_TRUE(fs->DeleteFile("gone"));
  }
  const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
  struct RealRoom {
    ~RealRoom() { SetFreeDiskSpaceForTesting(-1); }
  } real_room;
  SetFreeDiskSpaceForTesting(size / 4);
  auto fs = OpenStore(path, "pw");
  fs->DiscardFreePages();
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size);
  EXPECT_LT(int64_t{st.st_blocks} * 512, size / 4);
  std::vector<uint8_t> back;
  ASSERT_TRUE(GetFile(*fs, "keep", back));
  EXPECT_EQ(back, keep);
  std::string log;
  ASSERT_TRUE(fs->Repair(log, false)) << log;
  EXPECT_LT(static_cast<int64_t>(std::filesystem::file_size(path)), size / 4);
  ASSERT_TRUE(GetFile(*fs, "keep", back));
  EXPECT_EQ(back, keep);
  EXPECT_FALSE(fs->FileExists("gone"));
}

TEST(StoreRepairTest, CancelAndReadOnlyLeaveTheStoreAsItWas) {
  TTempDir dir;
  const std::string path = dir / "c.vltlgr";
  {
    auto fs = MakeStore(path);
    for (int i = 0; i < 5; ++i) PutFile(*fs, "f" + std::to_string(i), Pattern(300, uint8_t(i)));
  }
  const auto before = faults::ReadWholeFile(path);
  {
    auto fs = OpenStore(path);
    std::vector<double> seen;
    fs->OnProgress = [&](TQSingleFileSystem&, bool& cancel, double percent) {
      seen.push_back(percent);
      cancel = percent >= 40;
    };
    std::string log;
    EXPECT_FALSE(fs->Repair(log, false));
    EXPECT_EQ(log, "RepairFile cancelled. Original file restored.\r\n");
    EXPECT_EQ(seen, (std::vector<double>{0, 20, 40}));
    EXPECT_FALSE(Exists(path + "_new"));
  }
  {
    auto fs = OpenStore(path, {}, 0x40);
    std::string log;
    EXPECT_FALSE(fs->Repair(log, false));
    EXPECT_FALSE(fs->ChangePassword("x", "", ""));
  }
  EXPECT_EQ(faults::ReadWholeFile(path), before);
  // A copy left beside the store by a cut repair: a reader leaves it, the
  // next writer deletes it.
  MakeStore(path + "_new");
  OpenStore(path, {}, 0x40);
  EXPECT_TRUE(Exists(path + "_new"));
  OpenStore(path);
  EXPECT_FALSE(Exists(path + "_new"));
  EXPECT_EQ(faults::ReadWholeFile(path), before);
}

TEST(StoreRepairTest, MultiPartStoreSwapsAndRecoversAnInterruptedSwap) {
  TTempDir dir;
  const std::string path = dir / "mp.vltlgr";
  {
    auto fs = MakeStore(path, "pw", {}, 4000);
    for (int i = 0; i < 6; ++i) PutFile(*fs, "f" + std::to_string(i), Pattern(1500, uint8_t(i)));
    ASSERT_TRUE(Exists(path + "1"));
    std::string log;
    ASSERT_TRUE(fs->ChangePassword("new", "", "")) << log;
    for (int i = 0; i < 6; ++i) {
      std::vector<uint8_t> back;
      ASSERT_TRUE(GetFile(*fs, "f" + std::to_string(i), back));
      EXPECT_EQ(back, Pattern(1500, uint8_t(i)));
    }
  }
  EXPECT_FALSE(Exists(path + "0"));
  EXPECT_FALSE(Exists(path + "_new"));
  // A swap cut after the store moved aside: the next writable open gives
  // the name to the finished copy.
  TQSFSHugeFile(path, false, false, false, -1).RenameFile(path + "_new");
  ASSERT_FALSE(Exists(path));
  auto fs = OpenStore(path, "new");
  std::vector<uint8_t> back;
  ASSERT_TRUE(GetFile(*fs, "f5", back));
  EXPECT_EQ(back, Pattern(1500, 5));
}

// A store, every part of it and its journal are made readable by their
// owner only, whatever the umask, also over an old file of that name. The
// copy that a compaction or a password change swaps in keeps the mode the
// owner gave the store.
TEST(StoreRepairTest, StoreFilesAreTheOwnersOnlyAndKeepTheirModeThroughMaintenance) {
  UmaskScope permissive(0);
  for (int64_t part_size : {int64_t{-1}, int64_t{4000}}) {
    SCOPED_TRACE(part_size);
    TTempDir dir;
    const std::string path = dir / "m.vltlgr";
    { std::ofstream(path) << "an old file"; }
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    auto parts = [&] {
      std::vector<std::string> names{path};
      while (Exists(path + std::to_string(names.size()))) names.push_back(path + std::to_string(names.size()));
      return names;
    };
    auto fs = MakeStore(path, "pw", {}, part_size);
    for (int i = 0; i < 6; ++i) PutFile(*fs, "f" + std::to_string(i), Pattern(1500, uint8_t(i)));
    fs.reset();
    fs = OpenStore(path, "pw");
    // Changing committed pages journals their old bytes first.
    PutFile(*fs, "f0", Pattern(1500, 9));
    ASSERT_TRUE(Exists(path + "-journal"));
    EXPECT_EQ(FileMode(path + "-journal"), 0600);
    ASSERT_EQ(parts().size() > 1, part_size > 0);
    for (const std::string& part : parts()) EXPECT_EQ(FileMode(part), 0600) << part;

    for (const std::string& part : parts()) ASSERT_EQ(::chmod(part.c_str(), 0640), 0);
    std::string log;
    ASSERT_TRUE(fs->Repair(log, false)) << log;
    for (const std::string& part : parts()) EXPECT_EQ(FileMode(part), 0640) << "compacted " << part;
    ASSERT_TRUE(fs->ChangePassword("new", "", ""));
    for (const std::string& part : parts()) EXPECT_EQ(FileMode(part), 0640) << "re-keyed " << part;
    std::vector<uint8_t> back;
    ASSERT_TRUE(GetFile(*fs, "f0", back));
    EXPECT_EQ(back, Pattern(1500, 9));
  }
}

TEST(StoreRepairTest, BrokenMapKeepsTheFileWithTheUnnamedPagesZero) {
  TTempDir dir;
  const std::string path = dir / "map.vltlgr";
  {
    auto fs = MakeStore(path, "pw");
    PutFile(*fs, "f", Pattern(2000, 4));  // four data pages
  }
  {
    // The map's third entry leaves the store (its checksum fixed).
    auto fs = OpenStore(path, "pw", 0x40);
    const TDIRItem item = fs->Directory().ReadItem(fs->Directory().FindItem("f"));
    TPageBuffer map;
    fs->PageFile().InitPageBuffer(map);
    ASSERT_TRUE(fs->PageFile().ReadPage(map, item.FirstMapPageNo, -1, {}, false, kPageTypeFileMap));
    const int32_t outside = 1 << 30;
    std::memcpy(map.Data.data() + 8, &outside, 4);
    fs.reset();
    TPageFileManager pf(path, 0x22, "pw", "", "", false, faults::kSmallPage, 2, -1);
    ASSERT_TRUE(pf.WritePage(map, item.FirstMapPageNo, -1, {}));
  }
  auto fs = TQSingleFileSystem::OpenForRepair(path, "pw");
  std::string log;
  ASSERT_TRUE(fs->Repair(log, true)) << log;
  EXPECT_EQ(log, "File \"\\f\": bytes 1024..1535 could not be read and are zero. \r\n");
  std::vector<uint8_t> back;
  ASSERT_TRUE(GetFile(*fs, "f", back));
  std::vector<uint8_t> expected = Pattern(2000, 4);
  std::fill(expected.begin() + 1024, expected.begin() + 1536, 0);
  EXPECT_EQ(back, expected);
}

TEST(StoreRepairTest, TornDirectoryPageKeepsTheItemsThatStillRead) {
  // Seven items per page: a cut that tore the page's first sector garbles
  // the first item only.
  TTempDir dir;
  const std::string path = dir / "torn.vltlgr";
  {
    auto fs = std::make_unique<TQSingleFileSystem>(path, TQSingleFileSystem::kCreateMode, false, "",
                                                   "", "", 4096, 8, -1);
    for (int i = 0; i < 7; ++i) PutFile(*fs, "f" + std::to_string(i), Pattern(100 + i, uint8_t(i)));
  }
  int64_t offset;
  {
    auto fs = std::make_unique<TQSingleFileSystem>(path, 0x40, false, "", "", "", 4096, 8, -1);
    offset = fs->PageFile().PageOffset(fs->Directory().Pages()[0]) + 280 + 32;
  }
  auto bytes = faults::ReadWholeFile(path);
  for (int i = 0; i < 200; ++i) bytes[static_cast<size_t>(offset + 220 + i)] = 0xEE;
  faults::WriteWholeFile(path, bytes);
  auto fs = TQSingleFileSystem::OpenForRepair(path, "");
  std::string log;
  ASSERT_TRUE(fs->Repair(log, true)) << log;
  EXPECT_NE(log.find("could be recognised are kept"), std::string::npos) << log;
  EXPECT_FALSE(fs->FileExists("f0"));
  for (int i = 1; i < 7; ++i) {
    std::vector<uint8_t> back;
    ASSERT_TRUE(GetFile(*fs, "f" + std::to_string(i), back)) << i;
    EXPECT_EQ(back, Pattern(100 + i, uint8_t(i)));
  }
}

}  // namespace
}  // namespace vl
