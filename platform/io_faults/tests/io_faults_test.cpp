// The wrappers fail exactly the step asked for, only under the plan's
// folder, and forward everything else; the tests that fail every write of
// an operation in turn rely on all three.
#include "platform/io_faults/io_faults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/private_file.h"

namespace vl::io_faults {
namespace {

namespace fs = std::filesystem;

class IoFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/io_faults_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    Disarm();
    fs::remove_all(dir_);
  }

  // Writes `text` to a new file; the errno of the first failing call, or 0.
  int WriteFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return errno;
    int error = 0;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    ::close(fd);
    return error;
  }

  std::string dir_;
};

TEST_F(IoFaultsTest, FailsTheStepAskedForAndCountsEveryKind) {
  // create, write, sync, rename, delete: five counted steps.
  const auto run = [&] {
    const std::string a = dir_ + "/a", b = dir_ + "/b";
    if (const int e = WriteFile(a, "hello")) return e;
    if (::rename(a.c_str(), b.c_str()) != 0) return errno;
    if (::unlink(b.c_str()) != 0) return errno;
    return 0;
  };
  {
    TIoFaultScope count({dir_, 0, 0});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(count.Steps(), 5);
    EXPECT_FALSE(count.Injected());
  }
  for (int step = 1; step <= 5; ++step) {
    fs::remove(dir_ + "/a");
    TIoFaultScope faults({dir_, step, ENOSPC});
    EXPECT_EQ(run(), ENOSPC) << "step " << step;
    EXPECT_TRUE(faults.Injected());
    EXPECT_EQ(faults.Steps(), step);
  }
}

// A disk mounted read-only: an existing file opens for reading only, and
// asking whether it can be written says no; kAll leaves both alone.
TEST_F(IoFaultsTest, AReadOnlyDiskRefusesOpeningAFileForWriting) {
  const std::string path = dir_ + "/f";
  ASSERT_EQ(WriteFile(path, "x"), 0);
  const auto opens = [&](int flags) {
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
  };
  const struct {
    const char* what;
    std::function<int()> call;
    bool refused;
  } cases[] = {
      {"read", [&] { return opens(O_RDONLY); }, false},
      {"read and write", [&] { return opens(O_RDWR); }, true},
      {"write", [&] { return opens(O_WRONLY); }, true},
      {"create an existing file", [&] { return opens(O_WRONLY | O_CREAT); }, true},
      {"may read", [&] { return ::access(path.c_str(), R_OK) == 0 ? 0 : errno; }, false},
      {"may write", [&] { return ::access(path.c_str(), R_OK | W_OK) == 0 ? 0 : errno; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      TIoFaultScope all({dir_, 1, EROFS});
      EXPECT_EQ(c.call(), 0);
    }
    TIoFaultPlan plan{dir_, 1, EROFS};
    plan.kinds = kOpenWritable;
    plan.persistent_kinds = kOpenWritable;
    TIoFaultScope faults(plan);
    EXPECT_EQ(c.call(), c.refused ? EROFS : 0);
    EXPECT_EQ(faults.Injected(), c.refused);
  }
}

TEST_F(IoFaultsTest, OnlyPathsUnderTheFolderCountAndDisarmedCallsForward) {
  fs::create_directory(dir_ + "/in");
  fs::create_directory(dir_ + "/inside");  // a sibling whose name extends the folder's
  TIoFaultScope faults({dir_ + "/in", 1, EIO});
  EXPECT_EQ(WriteFile(dir_ + "/inside/x", "data"), 0);
  EXPECT_EQ(faults.Steps(), 0);
  EXPECT_EQ(WriteFile(dir_ + "/in/x", "data"), EIO);
  EXPECT_EQ(WriteFile(dir_ + "/in/y", "data"), EIO);  // persistent
  faults.Disarm();
  EXPECT_EQ(WriteFile(dir_ + "/in/y", "data"), 0);
}

TEST_F(IoFaultsTest, AOneShotFaultLetsTheNextStepThrough) {
  const std::string path = dir_ + "/f";
  ASSERT_EQ(WriteFile(path, "x"), 0);
  const int fd = ::open(path.c_str(), O_WRONLY);
  TIoFaultPlan plan{dir_, 1, EFBIG};
  plan.persistent = false;
  TIoFaultScope faults(plan);
  EXPECT_EQ(::pwrite(fd, "abc", 3, 0), -1);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(::pwrite(fd, "abc", 3, 0), 3);
  ::close(fd);
}

TEST_F(IoFaultsTest, APartialWriteWritesHalfAndTheRestFails) {
  const std::string path = dir_ + "/p";
  ASSERT_EQ(WriteFile(path, ""), 0);
  const int fd = ::open(path.c_str(), O_WRONLY);
  TIoFaultPlan plan{dir_, 1, ENOSPC};
  plan.partial = true;
  plan.persistent = false;
  TIoFaultScope faults(plan);
  EXPECT_EQ(::pwrite(fd, "abcdefgh", 8, 0), 4);
  EXPECT_EQ(::pwrite(fd, "efgh", 4, 4), -1);
  EXPECT_EQ(errno, ENOSPC);
  faults.Disarm();
  ::close(fd);
  EXPECT_EQ(fs::file_size(path), 4u);
}

TEST_F(IoFaultsTest, GrowthCountsButShrinkingDoesNot) {
  const std::string path = dir_ + "/g";
  ASSERT_EQ(WriteFile(path, "12345678"), 0);
  const int fd = ::open(path.c_str(), O_WRONLY);
  TIoFaultScope faults({dir_, 1, ENOSPC, true, false, kGrow});
  EXPECT_EQ(::ftruncate(fd, 4), 0);
  EXPECT_EQ(::ftruncate(fd, 4096), -1);
  EXPECT_EQ(errno, ENOSPC);
  ::close(fd);
}

TEST_F(IoFaultsTest, ReachesTheLibrariesOwnCalls) {
  // The program copies and renames through the standard library and its
  // own helpers; their calls fail as direct ones do.
  ASSERT_EQ(WriteFile(dir_ + "/src", std::string(100000, 'z')), 0);
  {
    TIoFaultScope faults({dir_, 2, ENOSPC});  // the create passes, a write fails
    EXPECT_TRUE(static_cast<bool>(CopyToPrivateFile(dir_ + "/src", dir_ + "/copy")));
    EXPECT_FALSE(fs::exists(dir_ + "/copy"));  // a full disk still lets it be removed
  }
  TIoFaultScope faults({dir_, 1, EIO, true, false, kRename});
  std::error_code error;
  fs::rename(dir_ + "/src", dir_ + "/moved", error);
  EXPECT_EQ(error.value(), EIO);
  EXPECT_TRUE(fs::exists(dir_ + "/src"));
}

}  // namespace
}  // namespace vl::io_faults
