// Random steps on files of an encrypted compact store (544-byte pages, two
// per extent, so that several PFS and GAM regions are reached), checked
// against byte vectors after every step, with the page invariants: every
// page is referenced at most once (by the maps or one file), every
// referenced page is marked in use, and every page marked in use is
// referenced.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/tests/temp_dir.h"
#include "store/tests/test_store.h"

namespace vl {
namespace {

using faults::TTempDir;
using faults::TTestFile;
using faults::TTestStore;

struct ModelFile {
  TTestFile file;
  std::vector<uint8_t> bytes;
};

void CheckPages(TTestStore& s, std::vector<ModelFile>& files, const std::string& step) {
  const int32_t page_count = s.pf().Header().PageCount;
  std::vector<uint8_t> refs(static_cast<size_t>(page_count), 0);
  auto reference = [&](int32_t p, const char* what) {
    ASSERT_TRUE(p >= 1 && p < page_count) << step << ": " << what << " page " << p;
    ASSERT_EQ(refs[static_cast<size_t>(p)]++, 0) << step << ": " << what << " page " << p << " twice";
    ASSERT_FALSE(s.fsm().PageFree(p)) << step << ": " << what << " page " << p << " marked free";
  };
  for (int32_t i = 0; i < s.fsm().PFSPageMap().Count(); ++i) reference(s.fsm().PFSPageMap()[i], "PFS");
  for (int32_t i = 0; i < s.fsm().GAMPageMap().Count(); ++i) {
    reference(s.fsm().GAMPageMap()[i], "GAM");
    reference(s.fsm().GAMPageMap()[i] + 1, "SGAM");
  }
  for (ModelFile& m : files) {
    if (m.file.FirstMapPageNo == -1) {
      ASSERT_EQ(m.file.Size, 0) << step;
      continue;
    }
    auto maps = s.ufpm().GetMaps(m.file.FirstMapPageNo, m.file.Size);
    ASSERT_EQ(maps.data_pages->Count(), s.ufpm().PageCountForSize(m.file.Size)) << step;
    for (int32_t i = 0; i < maps.map_pages->Count(); ++i) reference((*maps.map_pages)[i], "map");
    for (int32_t i = 0; i < maps.data_pages->Count(); ++i) reference((*maps.data_pages)[i], "data");
  }
  for (int32_t p = 1; p < page_count; ++p) {
    if (refs[static_cast<size_t>(p)] == 0) {
      ASSERT_TRUE(s.fsm().PageFree(p)) << step << ": page " << p << " in use but unreferenced";
    }
  }
}

void RunModel(uint32_t seed, int steps, bool go_far) {
  TTempDir dir;
  const std::string path = dir / "model.vltlgr";
  TTestStore s(path, "model password", 544, 2);
  std::vector<ModelFile> files;
  std::mt19937 random(seed);
  auto below = [&](int64_t n) { return n <= 0 ? 0 : static_cast<int64_t>(random() % n); };
  auto bytes = [&](size_t n) {
    std::vector<uint8_t> b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(random());
    return b;
  };
  bool went_far = !go_far;
  for (int step = 0; step < steps; ++step) {
    const int kind = static_cast<int>(below(100));
    std::string what = "step " + std::to_string(step);
    if (files.empty() || (kind < 10 && files.size() < 6)) {
      files.push_back({});
      what += " create";
    } else {
      ModelFile& m = files[static_cast<size_t>(below(static_cast<int64_t>(files.size())))];
      const int64_t size = m.file.Size;
      int64_t position = -1;
      int64_t length = 0;
      if (kind < 50) {  // write inside or at the end
        position = below(size + 1);
        length = 1 + below(2000);
        what += " write";
      } else if (kind < 62) {  // sparse write past the end
        position = size + below(20000);
        // Once, far enough that the store needs a second GAM region.
        if (!went_far && step > steps / 3) {
          position = 8300 * 512;
          went_far = true;
        }
        length = 1 + below(600);
        what += " sparse write";
      } else if (kind < 82) {
        const int64_t new_size = below(3) == 0 ? size + below(5000) : below(size + 1);
        ASSERT_TRUE(s.Resize(m.file, new_size)) << what;
        m.bytes.resize(static_cast<size_t>(new_size), 0);
        what += " resize";
      } else if (kind < 90) {
        ASSERT_TRUE(s.Resize(m.file, 0)) << what;
        files.erase(files.begin() + (&m - files.data()));
        what += " delete";
      } else {
        s.Reopen();
        what += " reopen";
        // Whole files while they are small; samples of the large one (read
        // whole at the end).
        for (ModelFile& f : files) {
          const int64_t n = f.file.Size;
          for (int64_t from : n <= 65536 ? std::vector<int64_t>{0}
                                         : std::vector<int64_t>{0, below(n), n - 4096}) {
            const int64_t len = n <= 65536 ? n : 4096;
            ASSERT_EQ(s.Read(f.file, from, len),
                      std::vector<uint8_t>(f.bytes.begin() + from, f.bytes.begin() + from + len))
                << what;
          }
        }
      }
      if (position >= 0) {
        const std::vector<uint8_t> data = bytes(static_cast<size_t>(length));
        s.Write(m.file, position, data);
        if (m.bytes.size() < static_cast<size_t>(position + length)) {
          m.bytes.resize(static_cast<size_t>(position + length), 0);
        }
        std::copy(data.begin(), data.end(), m.bytes.begin() + position);
        // The written range and its neighbourhood read back.
        const int64_t from = std::max<int64_t>(0, position - 600);
        const int64_t to = std::min<int64_t>(m.file.Size, position + length + 600);
        ASSERT_EQ(s.Read(m.file, from, to - from),
                  std::vector<uint8_t>(m.bytes.begin() + from, m.bytes.begin() + to))
            << what;
      }
    }
    ASSERT_NO_FATAL_FAILURE(CheckPages(s, files, what));
  }
  if (go_far) {
    EXPECT_GE(s.fsm().GAMPageMap().Count(), 2);
    EXPECT_GE(s.fsm().PFSPageMap().Count(), 3);
  }
  s.Reopen();
  ASSERT_NO_FATAL_FAILURE(CheckPages(s, files, "final reopen"));
  for (ModelFile& m : files) EXPECT_EQ(s.ReadAll(m.file), m.bytes);
}

TEST(StoreModelTest, RandomStepsKeepDataAndPageInvariants) {
  // One run reaches a second GAM region (8192 pages); the others stay
  // small and fast.
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RunModel(seed, 120, seed == 1);
  }
}

}  // namespace
}  // namespace vl
