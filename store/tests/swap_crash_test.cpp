// Power cuts with folder entries: besides each unsynced write kept, lost or
// torn, every name created, renamed or deleted since the folder's last sync
// may be undone, in each combination. Creating a store and compacting a
// multi-part one must leave, at every crash point, no store or a store that
// opens whole (creation), or the old or the new store whole (compaction).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/folder_sync.h"
#include "store/huge_file.h"
#include "store/single_file_system.h"
#include "store/tests/crash_disk.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/store_census.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using census::Files;
using Bytes = std::vector<uint8_t>;
using crash::TCrashRecorder;
using faults::Pattern;
using faults::TTempDir;

// Every sync point (of files and of the folder) and the end.
crash::TImagePlan SyncPlan(const TCrashRecorder& recorder) {
  crash::TImagePlan plan;
  plan.points = recorder.SyncPoints();
  plan.points.push_back(recorder.Ops().size());
  plan.random_images = 1;
  return plan;
}

// The names in an image folder, for failure messages.
std::string Listing(const std::string& folder) {
  std::string out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    out += " " + entry.path().filename().string();
  }
  return out;
}

TEST(SwapCrashTest, MultiPartCompactionLeavesTheOldOrTheNewStoreWhole) {
  TTempDir dir(faults::MemoryBackedBase());
  const std::string path = dir / "parts.vltlgr";
  Files before;
  {
    // Parts of 2000 bytes: the store spreads over a dozen part files.
    auto fs = faults::MakeStore(path, "pw", {}, 2000);
    ASSERT_EQ(faults::PutFile(*fs, "a", Pattern(6000, 1)), 6000);
    ASSERT_EQ(faults::PutFile(*fs, "gone", Pattern(5000, 2)), 5000);
    ASSERT_EQ(faults::PutFile(*fs, "b", Pattern(3000, 3)), 3000);
    ASSERT_TRUE(fs->DeleteFile("gone"));
    ASSERT_GT(fs->PageFile().File().PartCount(), 5);
    before = census::ReadFiles(*fs);
  }
  auto recorder = std::make_shared<TCrashRecorder>();
  {
    TFolderEntriesScope names(recorder->FolderEntries());
    auto fs = faults::OpenStore(path, "pw", 0x22, recorder->Factory());
    recorder->Mark(0);
    std::string log;
    ASSERT_TRUE(fs->Repair(log, false)) << log;
    EXPECT_EQ(census::ReadFiles(*fs), before);
  }
  int failures = 0;
  const int images = crash::ForEachImage(
      *recorder, SyncPlan(*recorder),
      [&](const std::string& folder, const TCrashRecorder::TCut&, const std::string& what) {
        if (failures > 3) return;
        SCOPED_TRACE(what + ";" + Listing(folder));
        std::unique_ptr<TQSingleFileSystem> fs;
        try {
          fs = faults::OpenStore(folder + "/parts.vltlgr", "pw");
        } catch (const Exception& e) {
          ++failures;
          ADD_FAILURE() << "the store does not open: " << e.Message();
          return;
        }
        EXPECT_EQ(census::ReadFiles(*fs), before) << "a store that is not whole";
        census::ExpectMapsAgree(*fs);
        fs.reset();
        // What the open finished or dropped leaves nothing behind.
        EXPECT_FALSE(faults::Exists(folder + "/parts.vltlgr_new"));
        EXPECT_FALSE(faults::Exists(folder + "/parts.vltlgr-swap"));
        if (::testing::Test::HasFailure()) ++failures;
      });
  std::printf("[ images   ] multi-part compaction: %d\n", images);
}

// Every step of a chain rename leaves a chain that opens under the name its
// first part carries, once FinishRename has completed what was cut.
TEST(SwapCrashTest, ACutChainRenameIsFinishedFromTheFirstPartsName) {
  TTempDir dir(faults::MemoryBackedBase());
  const Bytes bytes = Pattern(3000, 5);
  {
    TQSFSHugeFile file(dir / "a.db", false, true, false, TQSFSHugeFile::kMinPartSize);
    ASSERT_TRUE(file.Open(true, false));
    file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    ASSERT_GT(file.PartCount(), 20);
    file.Flush();
  }
  auto recorder = std::make_shared<TCrashRecorder>();
  {
    TFolderEntriesScope names(recorder->FolderEntries());
    TQSFSHugeFile file(dir / "a.db", false, false, false, -1, recorder->Factory());
    recorder->Mark(0);
    ASSERT_TRUE(file.RenameFile(dir / "b.db"));
  }
  int failures = 0;
  const int images = crash::ForEachImage(
      *recorder, SyncPlan(*recorder),
      [&](const std::string& folder, const TCrashRecorder::TCut&, const std::string& what) {
        if (failures > 3) return;
        SCOPED_TRACE(what);
        const bool moved = faults::Exists(folder + "/b.db");
        TQSFSHugeFile file(folder + (moved ? "/b.db" : "/a.db"), false, false, false, -1);
        if (moved) {
          EXPECT_TRUE(file.FinishRename(folder + "/a.db"));
        }
        ASSERT_TRUE(file.Open(false, false)) << "the chain is broken";
        Bytes read(bytes.size());
        EXPECT_EQ(file.GetSize(), static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(file.Read(read.data(), static_cast<int64_t>(read.size())),
                  static_cast<int64_t>(read.size()));
        EXPECT_EQ(read, bytes);
        if (::testing::Test::HasFailure()) ++failures;
      });
  std::printf("[ images   ] chain rename: %d\n", images);
}

TEST(SwapCrashTest, CreatingAStoreLeavesNoFileOrOneThatOpens) {
  TTempDir dir(faults::MemoryBackedBase());
  const std::string path = dir / "new.vltlgr";
  auto recorder = std::make_shared<TCrashRecorder>();
  std::vector<Files> states;
  {
    TFolderEntriesScope names(recorder->FolderEntries());
    auto fs = faults::MakeStore(path, "pw", recorder->Factory());
    states.push_back(census::ReadFiles(*fs));
    recorder->Mark(0);
    // Creating a file commits it empty; closing it after the write commits
    // its bytes.
    const int32_t h = fs->FileOpen("a", TQSingleFileSystem::kCreateMode);
    ASSERT_GE(h, 0);
    states.push_back(census::ReadFiles(*fs));
    recorder->Mark(1);
    const Bytes bytes = Pattern(2000, 1);
    ASSERT_EQ(fs->FileWrite(h, bytes.data(), 2000), 2000);
    fs->FileClose(h);
    states.push_back(census::ReadFiles(*fs));
    recorder->Mark(2);
  }
  int failures = 0;
  const int images = crash::ForEachImage(
      *recorder, SyncPlan(*recorder),
      [&](const std::string& folder, const TCrashRecorder::TCut& cut, const std::string& what) {
        if (failures > 3) return;
        SCOPED_TRACE(what + ";" + Listing(folder));
        const std::string image = folder + "/new.vltlgr";
        if (!faults::Exists(image)) {
          EXPECT_LT(cut.committed, 0) << "the created store is gone";
          return;
        }
        std::unique_ptr<TQSingleFileSystem> fs;
        try {
          fs = faults::OpenStore(image, "pw");
        } catch (const Exception& e) {
          ++failures;
          ADD_FAILURE() << "a file of the store's name does not open: " << e.Message();
          return;
        }
        const Files files = census::ReadFiles(*fs);
        const size_t from = cut.committed < 0 ? 0 : static_cast<size_t>(cut.committed);
        bool known = files == states.at(from);
        if (cut.next >= 0) known = known || files == states.at(static_cast<size_t>(cut.next));
        EXPECT_TRUE(known) << "neither state " << cut.committed << " nor " << cut.next;
        if (::testing::Test::HasFailure()) ++failures;
      });
  std::printf("[ images   ] store creation: %d\n", images);
}

}  // namespace
}  // namespace vl
