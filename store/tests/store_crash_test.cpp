// Crash injection: every operation is cut after its N-th write, for every N
// until it completes; the store is then opened again as a crash would leave
// it, and must hold every file with its old or its new content, with no
// page belonging to two files or to a file and the free space.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "store/free_space.h"
#include "store/single_file_system.h"
#include "store/tests/fault_file.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/store_census.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::GetFile;
using faults::MakeStore;
using faults::OpenStore;
using faults::Pattern;
using faults::PutFile;
using faults::TFaultInjector;
using faults::TTempDir;

using Bytes = std::vector<uint8_t>;
// Acceptable contents of one file after a cut; nullopt: absent.
using Outcomes = std::vector<std::optional<Bytes>>;

struct TCrashCase {
  const char* name;
  std::string password;
  std::function<void(TQSingleFileSystem&)> setup;
  std::function<void(TQSingleFileSystem&)> action;
  std::map<std::string, Outcomes> expected;
};

// No page belongs to two files or to a file and the free space, and none
// is lost to both.
void ExpectSoundPages(TQSingleFileSystem& fs) { census::ExpectMapsAgree(fs); }

void RunCrashCase(const TCrashCase& c) {
  SCOPED_TRACE(c.name);
  bool completed = false;
  for (int64_t n = 0; !completed; ++n) {
    ASSERT_LT(n, 2000) << "the operation never completes";
    TTempDir dir(faults::MemoryBackedBase());
    const std::string path = dir / "crash.vltlgr";
    {
      auto fs = MakeStore(path, c.password);
      c.setup(*fs);
    }
    auto injector = std::make_shared<TFaultInjector>();
    injector->writes_allowed = n;
    try {
      auto fs = OpenStore(path, c.password, 0x22, injector->Factory());
      c.action(*fs);
    } catch (const Exception&) {
      // the cut shows as an error of some layer
    }
    completed = injector->writes_failed == 0;
    SCOPED_TRACE("cut after write " + std::to_string(n));
    auto fs = OpenStore(path, c.password);
    ExpectSoundPages(*fs);
    for (const auto& [name, outcomes] : c.expected) {
      Bytes back;
      std::optional<Bytes> got;
      if (fs->FileExists(name)) {
        ASSERT_TRUE(GetFile(*fs, name, back)) << name;
        got = back;
      }
      if (completed) {
        EXPECT_EQ(got, outcomes.back()) << name << " after the whole operation";
      } else {
        EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), got), outcomes.end())
            << name << (got ? " has " + std::to_string(got->size()) + " bytes" : " is absent");
      }
    }
    EXPECT_FALSE(faults::Exists(path + "0"));
    EXPECT_FALSE(faults::Exists(path + "_new"));  // a cut copy goes at the next open
  }
}

Bytes With(Bytes base, size_t at, const Bytes& part) {
  if (base.size() < at + part.size()) base.resize(at + part.size(), 0);
  std::copy(part.begin(), part.end(), base.begin() + static_cast<ptrdiff_t>(at));
  return base;
}

TEST(StoreCrashTest, EveryCutLeavesOldOrNewContent) {
  const Bytes keep = Pattern(900, 1), a = Pattern(1500, 2), b = Pattern(1000, 3), small = Pattern(100, 4);
  const Bytes grown = With(b, 990, a);
  auto put = [](const std::string& name, Bytes bytes) {
    return [name, bytes](TQSingleFileSystem& fs) { PutFile(fs, name, bytes); };
  };
  auto both = [](auto f, auto g) { return [f, g](TQSingleFileSystem& fs) { f(fs); g(fs); }; };
  auto write_at = [](const std::string& name, int64_t at, Bytes bytes) {
    return [=](TQSingleFileSystem& fs) {
      const int32_t h = fs.FileOpen(name, 2);
      fs.FileSeek(h, 0, at);
      fs.FileWrite(h, bytes.data(), int32_t(bytes.size()));
      fs.FileClose(h);
    };
  };
  const std::vector<TCrashCase> cases = {
      {"create (a new directory page)", "", put("keep", keep), put("new", a),
       {{"keep", {keep}}, {"new", {std::nullopt, Bytes{}, a}}}},
      {"create encrypted", "pw", put("keep", keep), put("new", a),
       {{"keep", {keep}}, {"new", {std::nullopt, Bytes{}, a}}}},
      {"create over an existing file", "", both(put("keep", keep), put("f", a)), put("f", b),
       {{"keep", {keep}}, {"f", {a, Bytes{}, b}}}},
      {"overwrite inside one page", "pw", put("f", a), write_at("f", 600, small),
       {{"f", {a, With(a, 600, small)}}}},
      // Bytes overwritten in place change page by page: a cut may leave the
      // old size with the overwritten bytes of the old last page new.
      {"grow inside the last page and beyond", "", put("f", b), write_at("f", 990, a),
       {{"f", {b, Bytes(grown.begin(), grown.begin() + 1000), grown}}}},
      {"grow past a hole", "pw", put("f", small), write_at("f", 2000, small),
       {{"f", {small, With(small, 2000, small)}}}},
      {"shrink", "",
       both(put("f", a), put("keep", keep)),
       [](TQSingleFileSystem& fs) {
         const int32_t h = fs.FileOpen("f", 2);
         fs.FileSetSize(h, 300);
         fs.FileClose(h);
       },
       {{"f", {a, Bytes(a.begin(), a.begin() + 300)}}, {"keep", {keep}}}},
      {"grow by set-size after a shrink", "",
       [&](TQSingleFileSystem& fs) {
         put("f", a)(fs);
         const int32_t h = fs.FileOpen("f", 2);
         fs.FileSetSize(h, 300);
         fs.FileClose(h);
       },
       [](TQSingleFileSystem& fs) {
         const int32_t h = fs.FileOpen("f", 2);
         fs.FileSetSize(h, 1200);
         fs.FileClose(h);
       },
       {{"f", {Bytes(a.begin(), a.begin() + 300), With(Bytes(1200, 0), 0, Bytes(a.begin(), a.begin() + 300))}}}},
      {"delete", "pw", both(put("f", a), put("keep", keep)),
       [](TQSingleFileSystem& fs) { fs.DeleteFile("f"); },
       {{"f", {a, std::nullopt}}, {"keep", {keep}}}},
      {"rename", "", put("a", a),
       [](TQSingleFileSystem& fs) { fs.RenameFile("a", "b"); },
       {{"a", {a, std::nullopt}}, {"b", {std::nullopt, a}}}},
      {"rename into new folders", "", put("a", a),
       [](TQSingleFileSystem& fs) { fs.RenameFile("a", "x\\y\\b"); },
       {{"a", {a, std::nullopt}}, {"x\\y\\b", {std::nullopt, a}}}},
      {"compaction swap", "pw", both(both(put("a", a), put("b", b)), put("gone", keep)),
       [](TQSingleFileSystem& fs) {
         fs.DeleteFile("gone");
         std::string log;
         fs.Repair(log, false);
       },
       {{"a", {a}}, {"b", {b}}, {"gone", {keep, std::nullopt}}}},
      // The deleted file's pages, free at the last commit, give their disk
      // space back before the copy.
      {"discard, then compaction, after a committed delete", "pw",
       [&](TQSingleFileSystem& fs) {
         // Made first, so that its pages stay in the file, free.
         both(both(put("gone", keep), put("a", a)), put("b", b))(fs);
         fs.DeleteFile("gone");
       },
       [](TQSingleFileSystem& fs) {
         fs.DiscardFreePages();
         std::string log;
         fs.Repair(log, false);
       },
       {{"a", {a}}, {"b", {b}}, {"gone", {std::nullopt}}}},
  };
  for (const auto& c : cases) RunCrashCase(c);
}

TEST(StoreCrashTest, PasswordChangeCutKeepsTheOldPassword) {
  // Cut anywhere before the swap, the store keeps its old password and files.
  const Bytes a = Pattern(1200, 7);
  bool completed = false;
  for (int64_t n = 0; !completed; ++n) {
    ASSERT_LT(n, 2000);
    TTempDir dir(faults::MemoryBackedBase());
    const std::string path = dir / "pw.vltlgr";
    {
      auto fs = MakeStore(path, "old");
      PutFile(*fs, "a", a);
    }
    auto injector = std::make_shared<TFaultInjector>();
    injector->writes_allowed = n;
    try {
      auto fs = OpenStore(path, "old", 0x22, injector->Factory());
      fs->ChangePassword("new", "", "");
    } catch (const Exception&) {
    }
    completed = injector->writes_failed == 0;
    SCOPED_TRACE("cut after write " + std::to_string(n));
    std::unique_ptr<TQSingleFileSystem> fs;
    ASSERT_NO_THROW(fs = OpenStore(path, completed ? "new" : "old")) << n;
    Bytes back;
    ASSERT_TRUE(GetFile(*fs, "a", back)) << n;
    EXPECT_EQ(back, a) << n;
  }
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

TEST(StoreCrashTest, GrowthReachesTheDirectoryAtFlush) {
  const Bytes a = Pattern(700, 1), more = Pattern(900, 2);
  for (bool flush : {false, true}) {
    TTempDir dir(faults::MemoryBackedBase());
    const std::string path = dir / "flush.vltlgr";
    {
      auto fs = MakeStore(path);
      PutFile(*fs, "f", a);
    }
    auto injector = std::make_shared<TFaultInjector>();
    {
      auto fs = OpenStore(path, {}, 0x22, injector->Factory());
      const int32_t h = fs->FileOpen("f", 2);
      fs->FileSeek(h, 2, 0);
      ASSERT_EQ(fs->FileWrite(h, more.data(), int32_t(more.size())), int32_t(more.size()));
      EXPECT_EQ(fs->FileSize(h), int64_t(a.size() + more.size()));
      if (flush) {
        EXPECT_TRUE(fs->FileFlush(h));
      }
      injector->writes_allowed = injector->writes_done;  // the crash
    }
    auto fs = OpenStore(path);
    ExpectSoundPages(*fs);
    Bytes back;
    ASSERT_TRUE(GetFile(*fs, "f", back));
    Bytes grown = a;
    grown.insert(grown.end(), more.begin(), more.end());
    EXPECT_EQ(back, flush ? grown : a) << flush;
  }
}

}  // namespace
}  // namespace vl
