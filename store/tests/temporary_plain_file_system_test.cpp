/*
 * Checks a temporary file system laid over a real folder: its own files must leave the folder's
 * listing and bytes unchanged, while the folder's files stay visible through it. Every test gets a
 * fresh folder and a store on it from the fixture. Files come from the store's OpenFile as
 * pointers that the tests never delete, and some tests destroy the store early to inspect what
 * remains in the folder.
 */
#include "store/temporary_plain_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "store/disk_plain_file_system.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::ReadWholeFile;
using faults::WriteWholeFile;

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets callers compare with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// Leaves the file's position at its end, so a caller that writes next must seek first.
std::vector<uint8_t> ReadAll(TAbstractFile& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
  file.SetPosition(0);
  file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

class TemporaryPlainFileSystemTest : public ::testing::Test {
 protected:
  TemporaryPlainFileSystemTest() : store_(std::make_unique<TTemporaryPlainFileSystem>(dir_.Path())) {}

  // Declared before store_ because members are built in this order and destroyed in reverse: the
  // folder exists before the store takes its path, and goes after it.
  faults::TTempDir dir_;
  std::unique_ptr<TTemporaryPlainFileSystem> store_;
};

TEST_F(TemporaryPlainFileSystemTest, FilesLeaveNothingInTheFolder) {
  EXPECT_EQ(store_->FileStoreMode(), fsmTemporary);
  TAbstractFile* file = store_->OpenFile("t.dat", true, false, false);
  EXPECT_TRUE(file->Temporary());
  file->WriteBuffer("abcdef", 6);
  file->Flush();
  EXPECT_TRUE(FolderEntries(dir_.Path()).empty()) << "the file has no name in the folder";
  store_.reset();
  EXPECT_TRUE(FolderEntries(dir_.Path()).empty());
}

TEST_F(TemporaryPlainFileSystemTest, FilesStayOpenUntilDeletedAndReopenAtTheStart) {
  TAbstractFile* file = store_->OpenFile("t.dat", true, false, false);
  file->WriteBuffer("abcdef", 6);
  store_->CloseFile(file);
  ASSERT_EQ(store_->OpenFiles().size(), 1u);

  // The closed file is still held, and the name matches despite its case, so the same object
  // returns with its position moved from 6 back to 0.
  TAbstractFile* again = store_->OpenFile("T.dat", false, true, true);
  EXPECT_EQ(again, file);
  EXPECT_EQ(again->GetPosition(), 0);
  EXPECT_EQ(again->GetSize(), 6);
  EXPECT_EQ(store_->OpenFile("t.dat", true, false, false)->GetSize(), 0)
      << "creating an open name empties it";

  EXPECT_TRUE(store_->DeleteFile("t.dat"));
  EXPECT_TRUE(store_->OpenFiles().empty());
  EXPECT_FALSE(store_->FileExists("t.dat"));
  EXPECT_THROW(store_->OpenFile("t.dat", false, false, false), Exception);
}

TEST_F(TemporaryPlainFileSystemTest, TheFoldersOwnFilesAreNeverChanged) {
  const std::vector<uint8_t> table = {1, 2, 3, 4};
  WriteWholeFile(dir_ / "copied.dat", table);
  WriteWholeFile(dir_ / "created.dat", table);

  TAbstractFile* copy = store_->OpenFile("copied.dat", false, false, false);
  EXPECT_EQ(ReadAll(*copy), table) << "opening starts from a copy of the folder's file";
  // ReadAll stopped at 4; without this seek the write would extend the copy instead of overwriting
  // its first two bytes.
  copy->SetPosition(0);
  copy->WriteBuffer("xy", 2);
  TAbstractFile* fresh = store_->OpenFile("created.dat", true, false, false);
  EXPECT_EQ(fresh->GetSize(), 0);
  fresh->WriteBuffer("z", 1);
  // Renaming and deleting act on the store's side alone: the folder must still list both old names
  // below.
  EXPECT_TRUE(store_->RenameFile("copied.dat", "renamed.dat"));
  EXPECT_TRUE(store_->DeleteFile("created.dat"));

  store_.reset();
  EXPECT_EQ(FolderEntries(dir_.Path()), (std::vector<std::string>{"copied.dat", "created.dat"}));
  EXPECT_EQ(ReadWholeFile(dir_ / "copied.dat"), table);
  EXPECT_EQ(ReadWholeFile(dir_ / "created.dat"), table);
}

TEST_F(TemporaryPlainFileSystemTest, NoCopyIsTakenOfAFileInExclusiveUse) {
  TDiskPlainFileSystem folder(dir_.Path());
  folder.OpenFile("t.dat", true, true, false);
  try {
    store_->OpenFile("t.dat", false, false, false);
    // Returns from the test, so the check after the catch runs only when the open threw.
    FAIL();
  } catch (const Exception& e) {
    // The / binds tighter than +, so the full path is joined first and the message quotes it.
    EXPECT_EQ(e.Message(), "Cannot open file \"" + dir_ / "t.dat" + "\"");
  }
  EXPECT_TRUE(store_->OpenFiles().empty());
}

TEST_F(TemporaryPlainFileSystemTest, RenamingAnOpenFileKeepsItsContent) {
  store_->OpenFile("a.dat", true, false, false)->WriteBuffer("aaa", 3);
  store_->OpenFile("b.dat", true, false, false)->WriteBuffer("b", 1);
  // Each refused rename must leave a.dat in place: the target is taken (ignoring case), lies
  // outside the folder, or the source is missing.
  EXPECT_FALSE(store_->RenameFile("a.dat", "B.DAT")) << "b.dat is taken";
  EXPECT_FALSE(store_->RenameFile("a.dat", "../a.dat"));
  EXPECT_FALSE(store_->RenameFile("none.dat", "c.dat"));
  ASSERT_TRUE(store_->RenameFile("a.dat", "c.dat"));
  EXPECT_FALSE(store_->FileExists("a.dat"));
  EXPECT_EQ(ReadAll(*store_->OpenFile("c.dat", false, false, false)),
            (std::vector<uint8_t>{'a', 'a', 'a'}));
}

TEST_F(TemporaryPlainFileSystemTest, SeesTheFoldersFilesAndItsOwnOnce) {
  WriteWholeFile(dir_ / "disk.dat", {1});
  WriteWholeFile(dir_ / "both.dat", {1});
  // This name now exists in the folder and in the store, yet the list below must hold it once.
  store_->OpenFile("both.dat", true, false, false);
  store_->OpenFile("own.dat", true, false, false);
  store_->OpenFile("own.idx", true, false, false);
  EXPECT_TRUE(store_->FileExists("disk.dat"));
  EXPECT_TRUE(store_->FileExists("own.dat"));
  EXPECT_FALSE(store_->FileExists("none.dat"));
  std::vector<std::string> list;
  // Names come back without the extension, and own.idx is filtered out.
  store_->GetFileNames(".dat", list);
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"both", "disk", "own"}));
}

}  // namespace
}  // namespace vl
