/*
 * Checks a file system whose files live in memory: the store hands out pointers to files it keeps,
 * and finds them by name without regard to case. Closing a file keeps its data, opening it again
 * with the create flag empties it, and deleting it takes it off the list of open files.
 */
#include "store/memory_plain_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exception.h"

namespace vl {
namespace {

TEST(MemoryPlainFileSystemTest, FilesCanOnlyBeCreated) {
  TMemoryPlainFileSystem store("mem");
  EXPECT_EQ(store.FileStoreMode(), fsmMemory);
  try {
    store.OpenFile("t.dat", false, false, false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TMemoryFile.Open - File cannot be open, only creation is available.");
  }
  // The failed open must not leave an entry behind in the list.
  EXPECT_TRUE(store.OpenFiles().empty());
}

TEST(MemoryPlainFileSystemTest, AnOpenNameGivesTheSameFileWithTheNewAccess) {
  TMemoryPlainFileSystem store("mem");
  TAbstractFile* file = store.OpenFile("t.dat", true, false, false);
  file->WriteBuffer("abcd", 4);
  store.CloseFile(file);  // the file is the data: it stays

  TAbstractFile* reader = store.OpenFile("T.DAT", false, false, true);
  EXPECT_EQ(reader, file);
  // The write left the position at 4, so reopening has to rewind the shared object.
  EXPECT_EQ(reader->GetPosition(), 0);
  EXPECT_EQ(reader->GetSize(), 4);
  EXPECT_TRUE(reader->ReadOnly());

  TAbstractFile* writer = store.OpenFile("t.dat", true, false, false);
  EXPECT_EQ(writer, file);
  EXPECT_FALSE(writer->ReadOnly());
  // The create flag discards the four bytes even though the object is the same, and the read-only
  // state follows the latest open.
  EXPECT_EQ(writer->GetSize(), 0);
}

TEST(MemoryPlainFileSystemTest, AReadOnlyFlagDoesNotStopTheSharedDataBeingFilled) {
  // The table engine creates a memory table file read-only and fills it
  // with the disk table's content.
  TMemoryPlainFileSystem store("mem");
  TAbstractFile* file = store.OpenFile("t.dat", true, false, true);
  file->WriteBuffer("abc", 3);
  EXPECT_EQ(file->GetSize(), 3);
}

TEST(MemoryPlainFileSystemTest, RenameAndDeleteNeedTheFile) {
  TMemoryPlainFileSystem store("mem");
  store.OpenFile("a.dat", true, false, false);
  store.OpenFile("b.dat", true, false, false);
  EXPECT_FALSE(store.RenameFile("none.dat", "c.dat"));
  EXPECT_FALSE(store.RenameFile("a.dat", ""));
  // The search for a clash must not count the file being renamed, or "A.dat" would collide with
  // its own old name.
  EXPECT_TRUE(store.RenameFile("a.dat", "A.dat")) << "a change of case is no clash";
  EXPECT_EQ(store.OpenFiles()[0]->FileName(), "A.dat");
  EXPECT_FALSE(store.DeleteFile("none.dat"));
  EXPECT_TRUE(store.DeleteFile("B.DAT"));
  EXPECT_EQ(store.OpenFiles().size(), 1u);
}

}  // namespace
}  // namespace vl
