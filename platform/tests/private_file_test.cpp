// Files and folders the program makes for itself are its owner's only,
// whatever the umask; a copy never replaces a file, and nothing waits on a
// name that is not a regular file.
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "lib/tests/temp_folder.h"
#include "platform/tests/umask_scope.h"

namespace vl {
namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& bytes, mode_t mode) {
  { std::ofstream(path, std::ios::binary) << bytes; }
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(PrivateFileTest, NewAndExistingFilesBecomeTheOwnersOnly) {
  TempFolder folder;
  for (mode_t mask : {mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    UmaskScope scope(mask);
    const std::string made = folder.File("made" + std::to_string(mask));
    const std::string old = folder.File("old" + std::to_string(mask));
    Write(old, "kept", 0644);
    for (const std::string& path : {made, old}) {
      const int fd = OpenPrivateFile(path, O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0) << path;
      ::close(fd);
      EXPECT_EQ(FileMode(path), 0600) << path;
    }
    EXPECT_EQ(Bytes(old), "kept");
  }
}

TEST(PrivateFileTest, MissingFoldersAreMadeTheOwnersOnlyAndExistingOnesKeepTheirMode) {
  TempFolder folder;
  UmaskScope scope(0);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
  const std::string deep = folder.File("a/b c/d");
  ASSERT_TRUE(MakePrivateFolders(deep));
  for (const char* level : {"a", "a/b c", "a/b c/d"}) EXPECT_EQ(FileMode(folder.File(level)), 0700) << level;
  EXPECT_EQ(FileMode(folder.Path()), 0755);
  // Again: nothing to make, and a widened folder is left as its owner set it.
  ASSERT_EQ(::chmod(folder.File("a").c_str(), 0750), 0);
  EXPECT_TRUE(MakePrivateFolders(deep + "/"));
  EXPECT_EQ(FileMode(folder.File("a")), 0750);
  // A file in the way is no folder.
  Write(folder.File("file"), "x", 0600);
  EXPECT_FALSE(MakePrivateFolders(folder.File("file/sub")));
  EXPECT_FALSE(MakePrivateFolders(folder.File("file")));
}

TEST(PrivateFileTest, ACopyIsTheOwnersOnlyAndNeverReplacesAFile) {
  TempFolder folder;
  UmaskScope scope(0);
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 31 + i / 257);
  const std::string source = folder.File("source");
  Write(source, bytes, 0644);
  const std::string copy = folder.File("copy");
  ASSERT_FALSE(CopyToPrivateFile(source, copy));
  EXPECT_EQ(FileMode(copy), 0600);
  EXPECT_TRUE(Bytes(copy) == bytes);

  Write(copy, "other", 0600);
  EXPECT_EQ(CopyToPrivateFile(source, copy), std::errc::file_exists);
  EXPECT_EQ(Bytes(copy), "other");

  // A pipe or a folder as the source fails at once and leaves nothing.
  const std::string pipe = folder.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& from : {pipe, folder.Path(), folder.File("missing")}) {
    SCOPED_TRACE(from);
    EXPECT_TRUE(CopyToPrivateFile(from, folder.File("none")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("none")));
  }
}

}  // namespace
}  // namespace vl
