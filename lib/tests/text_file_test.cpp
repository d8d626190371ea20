#include "lib/text_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/tests/temp_folder.h"
#include "platform/tests/umask_scope.h"

namespace vl {
namespace {

TEST(TextFile, WriteReplacesAndLeavesNoTemporaryFile) {
  TempFolder folder;
  UmaskScope permissive(0);
  const std::string path = folder.File("Settings.ini");
  EXPECT_EQ(ReadSmallFile(path, 100), std::nullopt);

  ReplaceFileContents(path, "first\r\n");
  ReplaceFileContents(path, std::string("second\0line", 11));
  EXPECT_EQ(ReadSmallFile(path, 100), std::string("second\0line", 11));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Settings.ini"});

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // settings name the user's files
}

TEST(TextFile, FailedWriteKeepsTheOldFileAndCleansUp) {
  TempFolder folder;
  // The target name is taken by a folder: the rename fails after the
  // temporary file was written.
  const std::string taken = folder.File("taken");
  std::filesystem::create_directory(taken);
  std::ofstream(taken + "/inside") << "old";
  EXPECT_THROW(ReplaceFileContents(taken, "new"), EFileError);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"taken"});
  EXPECT_EQ(ReadSmallFile(taken + "/inside", 100), "old");

  try {
    ReplaceFileContents(folder.File("missing/Settings.ini"), "x");
    FAIL() << "no exception";
  } catch (const EFileError& e) {
    EXPECT_NE(e.Message().find("missing/Settings.ini"), std::string::npos) << e.Message();
  }
}

TEST(TextFile, ReadRefusesWhatIsNotASmallFile) {
  TempFolder folder;
  const std::string path = folder.File("big.ini");
  ReplaceFileContents(path, std::string(101, 'x'));
  EXPECT_EQ(ReadSmallFile(path, 101)->size(), 101u);
  EXPECT_THROW(ReadSmallFile(path, 100), EFileError);
}

// A pipe, a folder or a device under a settings file's name is skipped as
// a missing file: reading it must neither wait for a writer nor fail.
TEST(TextFile, NamesThatAreNotRegularFilesReadAsMissing) {
  TempFolder folder;
  const std::string pipe = folder.File("Grid Settings.ini");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, folder.Path(), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ReadSmallFile(path, 100), std::nullopt);
  }
  // Writing replaces the pipe with a file.
  ReplaceFileContents(pipe, "[Main.Grid.Columns]\r\n");
  EXPECT_EQ(ReadSmallFile(pipe, 100), "[Main.Grid.Columns]\r\n");
}

}  // namespace
}  // namespace vl
