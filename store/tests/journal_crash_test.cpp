// Power cuts under store workloads: every write, truncation and sync of the
// store and its journal is recorded; images of what a cut may leave (each
// unsynced write kept, lost or torn at a sector) are built at every sync
// point and between them, and each must open as the last committed state
// or the one being committed, never a mix, with free-space maps that agree
// with the pages in use.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/single_file_system.h"
#include "store/store_journal.h"
#include "store/tests/crash_disk.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/store_census.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using census::Files;
using crash::TCrashRecorder;
using faults::Pattern;
using faults::TTempDir;
using Bytes = std::vector<uint8_t>;
using Step = std::function<void(TQSingleFileSystem&)>;

struct TWorkload {
  const char* name;
  std::string password;
  Step setup;
  std::vector<Step> steps;  // each ends in a commit point
};

// For setups only (it commits twice).
Step Put(const std::string& name, Bytes bytes) {
  return [=](TQSingleFileSystem& fs) { ASSERT_EQ(faults::PutFile(fs, name, bytes), int32_t(bytes.size())); };
}

// Creating commits the empty file: a step of its own.
Step Create(const std::string& name) {
  return [=](TQSingleFileSystem& fs) {
    const int32_t h = fs.FileOpen(name, TQSingleFileSystem::kCreateMode);
    ASSERT_GE(h, 0);
    fs.FileClose(h);
  };
}

Step WriteAt(const std::string& name, int64_t at, Bytes bytes, bool flush_only = false) {
  return [=](TQSingleFileSystem& fs) {
    const int32_t h = fs.FileOpen(name, 2);
    ASSERT_GE(h, 0);
    fs.FileSeek(h, 0, at);
    ASSERT_EQ(fs.FileWrite(h, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    if (flush_only) {
      fs.FileFlush(h);
      fs.FileClose(h);
    } else {
      fs.FileClose(h);
    }
  };
}

Step Resize(const std::string& name, int64_t size) {
  return [=](TQSingleFileSystem& fs) {
    const int32_t h = fs.FileOpen(name, 2);
    ASSERT_GE(h, 0);
    ASSERT_EQ(fs.FileSetSize(h, size), size);
    fs.FileClose(h);
  };
}

Step Rename(const std::string& from, const std::string& to) {
  return [=](TQSingleFileSystem& fs) { ASSERT_TRUE(fs.RenameFile(from, to)); };
}

Step Delete(const std::string& name) {
  return [=](TQSingleFileSystem& fs) { ASSERT_TRUE(fs.DeleteFile(name)); };
}

// Runs the workload under a recorder and checks the images of the plan
// that MakePlan picks from the recorded operations; the number of images.
int RunWorkload(const TWorkload& w,
                const std::function<crash::TImagePlan(const TCrashRecorder&)>& make_plan) {
  SCOPED_TRACE(w.name);
  TTempDir dir(faults::MemoryBackedBase());
  const std::string path = dir / "crash.vltlgr";
  {
    auto fs = faults::MakeStore(path, w.password);
    w.setup(*fs);
  }
  std::vector<Files> states;
  {
    auto fs = faults::OpenStore(path, w.password);
    states.push_back(census::ReadFiles(*fs));
  }
  auto recorder = std::make_shared<TCrashRecorder>();
  recorder->Mark(0);
  {
    auto fs = faults::OpenStore(path, w.password, 0x22, recorder->Factory());
    for (const Step& step : w.steps) {
      step(*fs);
      if (::testing::Test::HasFatalFailure()) return 0;
      states.push_back(census::ReadFiles(*fs));
      recorder->Mark(static_cast<int>(states.size()) - 1);
    }
  }
  const crash::TImagePlan plan = make_plan(*recorder);
  int failures = 0;
  const int images = crash::ForEachImage(
      *recorder, plan,
      [&](const std::string& folder, const TCrashRecorder::TCut& cut, const std::string& what) {
        if (failures > 3) return;  // one broken case is enough to read
        SCOPED_TRACE(what);
        const std::string image = folder + "/crash.vltlgr";
        std::unique_ptr<TQSingleFileSystem> fs;
        try {
          fs = faults::OpenStore(image, w.password);
        } catch (const Exception& e) {
          ++failures;
          ADD_FAILURE() << "the store does not open: " << e.Message();
          return;
        }
        const Files files = census::ReadFiles(*fs);
        const bool old_state = files == states.at(static_cast<size_t>(cut.committed));
        const bool new_state = cut.next >= 0 && files == states.at(static_cast<size_t>(cut.next));
        if (!old_state && !new_state) {
          ++failures;
          std::string names;
          for (const auto& [name, bytes] : files) names += " " + name + ":" + std::to_string(bytes.size());
          ADD_FAILURE() << "neither state " << cut.committed << " nor " << cut.next << "; has" << names;
        }
        census::ExpectMapsAgree(*fs);
        fs.reset();
        EXPECT_FALSE(TStoreJournal::Hot(image, {})) << "the journal outlives the open";
        if (::testing::Test::HasFailure()) ++failures;
      });
  return images;
}

// Every sync point with random images, every sixth write between them,
// and single lost and torn writes at every third sync point.
crash::TImagePlan StandardPlan(const TCrashRecorder& recorder) {
  crash::TImagePlan plan;
  plan.points = recorder.SyncPoints();
  const std::vector<size_t> writes = recorder.WritePoints();
  for (size_t i = 0; i < writes.size(); i += 6) plan.points.push_back(writes[i]);
  plan.points.push_back(recorder.Ops().size());
  const std::vector<size_t> syncs = recorder.SyncPoints();
  for (size_t i = 1; i < syncs.size(); i += 3) plan.exhaustive_points.push_back(syncs[i]);
  plan.random_images = 2;
  return plan;
}

TEST(JournalCrashTest, StoreWorkloadsSurviveLostAndTornWrites) {
  const Bytes a = Pattern(3000, 1), big = Pattern(70000, 2), small = Pattern(700, 3);
  const Bytes patch = Pattern(2100, 4), b = Pattern(5000, 5);
  const std::vector<TWorkload> workloads = {
      {"appends, overwrites and growth across map pages", "",
       Put("keep", small),
       {Create("a"), WriteAt("a", 0, a), WriteAt("a", 3000, big, true), WriteAt("a", 1000, patch, true),
        WriteAt("a", 40000, small)}},
      {"create, rename, delete and shrink, encrypted", "pw",
       [&](TQSingleFileSystem& fs) {
         Put("a", big)(fs);
         Put("keep", small)(fs);
       },
       {Create("b"), WriteAt("b", 0, b), Rename("b", "d\\c"), Resize("a", 600), Delete("keep"),
        Create("e"), WriteAt("e", 0, a),
        Resize("a", 9000)}},
      {"many directory pages", "",
       Put("first", small),
       {Create("f0"), Create("f1"), Create("f2"), Create("f3"), Create("f4"), Create("f5"),
        WriteAt("f1", 0, small), WriteAt("f3", 0, a), WriteAt("f5", 0, b), Delete("f2"),
        Create("f2"), WriteAt("f2", 0, a), Rename("f4", "g4")}},
  };
  int total = 0;
  for (const TWorkload& w : workloads) {
    const int images = RunWorkload(w, StandardPlan);
    std::printf("[ images   ] %s: %d\n", w.name, images);
    total += images;
  }
  std::printf("[ images   ] store workloads: %d\n", total);
}

}  // namespace
}  // namespace vl
