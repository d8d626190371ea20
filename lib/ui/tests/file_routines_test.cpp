/*
 * Checks the file helpers on a real file system: picking a free temporary name, detecting a file
 * that another opener has locked, and building or creating the application's data folder. Tests
 * that touch the disk work in a TempFolder of their own. Failures are expected as an empty string
 * or false, not as exceptions.
 */
#include "lib/ui/file_routines.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "lib/tests/temp_folder.h"

namespace vl {
namespace {

// Creates the file with one byte in it; the stream closes, and so writes it out, at the end of the
// statement.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(GetUniqueTempFileNameTest, TakesTheFirstFreeNumber) {
  TempFolder folder;
  EXPECT_EQ(GetUniqueTempFileName(folder.Path()), folder.File("TMP1"));
  Touch(folder.File("TMP1"));
  std::filesystem::create_directory(folder.File("TMP2"));  // a folder takes the name too
  // Leaves a gap at 3, so the search must stop at the first free number and not go on from the
  // highest one. Once TMP3 is taken as well, 1 to 4 are used and the answer is TMP5.
  Touch(folder.File("TMP4"));
  EXPECT_EQ(GetUniqueTempFileName(folder.Path()), folder.File("TMP3"));
  EXPECT_EQ(GetUniqueTempFileName(folder.Path() + "/"), folder.File("TMP3"));
  // A dangling link is an entry of that name as well.
  std::filesystem::create_symlink(folder.File("missing"), folder.File("TMP3"));
  EXPECT_EQ(GetUniqueTempFileName(folder.Path()), folder.File("TMP5"));
}

TEST(GetUniqueTempFileNameTest, EmptyWithoutAFolder) {
  TempFolder folder;
  Touch(folder.File("file"));
  // A missing folder, a file in place of a folder and an empty path all give the empty string.
  EXPECT_EQ(GetUniqueTempFileName(folder.File("missing")), "");
  EXPECT_EQ(GetUniqueTempFileName(folder.File("file")), "");
  EXPECT_EQ(GetUniqueTempFileName(""), "");
}

TEST(IsFileInUseTest, OnlyAnExistingFileHeldByAnotherOpenerIsInUse) {
  TempFolder folder;
  const std::string file = folder.File("user.vltlgr");
  EXPECT_FALSE(IsFileInUse(file));  // missing
  Touch(file);
  EXPECT_FALSE(IsFileInUse(file));
  EXPECT_FALSE(IsFileInUse(folder.Path()));  // a folder is not a file
  EXPECT_FALSE(IsFileInUse(""));
  {
    // flock ties a lock to one opening of the file, not to the process, so a lock held through
    // this descriptor also conflicts with a second open made by the same test.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);  // as the store holds an open user file
    EXPECT_TRUE(IsFileInUse(file));
    ::close(fd);
  }
  {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Shared locks conflict only with exclusive ones, so a check that merely tried for a shared
    // lock would miss this holder.
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);  // a shared reader also keeps it
    EXPECT_TRUE(IsFileInUse(file));
    ::close(fd);
  }
  EXPECT_FALSE(IsFileInUse(file));  // and the test itself left no lock
}

TEST(AppFolderPathTest, BuildAddsSeparatorsOnlyWhereMissing) {
  EXPECT_EQ(BuildAppFolderPath("/data", "BRX Software", "Vaultledger"),
            "/data/BRX Software/Vaultledger");
  EXPECT_EQ(BuildAppFolderPath("/data/", "BRX Software/", "Vaultledger"),
            "/data/BRX Software/Vaultledger");
  // An empty middle part is left out altogether and leaves no doubled separator.
  EXPECT_EQ(BuildAppFolderPath("/data", "", "Vaultledger"), "/data/Vaultledger");
}

TEST(AppFolderPathTest, ForceCreatesEveryLevelAndEndsWithASeparator) {
  TempFolder folder;
  const std::string base = folder.File("Data");
  const std::string expected = base + "/BRX Software/Vaultledger/";
  EXPECT_EQ(ForceAppFolderPath(base, "BRX Software", "Vaultledger"), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ(ForceAppFolderPath(base, "BRX Software", "Vaultledger"), expected);  // exists
}

TEST(AppFolderPathTest, ForceIsEmptyWhenTheFolderCannotBeMade) {
  TempFolder folder;
  // The file occupies the name of the first level, so the folders below it cannot be created.
  Touch(folder.File("BRX Software"));  // a file where a folder should be
  EXPECT_EQ(ForceAppFolderPath(folder.Path(), "BRX Software", "Vaultledger"), "");
  EXPECT_EQ(ForceAppFolderPath("", "BRX Software", "Vaultledger"), "");
}

}  // namespace
}  // namespace vl
