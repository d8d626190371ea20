/*
 * Runs TDiskPlainFileSystem on a real temporary folder, so results can be checked both through the
 * store and in the files on disk. The base fixture holds a store over one folder. The derived
 * fixture adds a second store over the same folder whose files come from a refusing factory, and
 * its tests change the shared rules to make opens, writes or flushes fail. A store keeps a list of
 * its open files, and several tests end by checking that a failed call left nothing in it.
 */
#include "store/disk_plain_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "store/plain_disk_file.h"
#include "store/tests/refusing_part.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::Exists;
using faults::ReadWholeFile;
using faults::WriteWholeFile;

// Gives the message of the Exception that the action raises, or a marker text if it raises none,
// so a missing error shows up as a readable mismatch. Other exception types pass through and fail
// the test.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

class DiskPlainFileSystemTest : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration, so dir_ must stay before folder_
  // and folder_ before store_. The store is built before its folder exists; only opening files
  // needs the folder.
  DiskPlainFileSystemTest() : folder_(dir_ / "db"), store_(folder_) {
    std::filesystem::create_directory(folder_);
  }

  faults::TTempDir dir_;
  std::string folder_;
  TDiskPlainFileSystem store_;
};

TEST_F(DiskPlainFileSystemTest, FolderGetsItsSlashAndFilesTheirFullPath) {
  EXPECT_EQ(store_.Name(), folder_);
  EXPECT_EQ(store_.Folder(), folder_ + "/");
  EXPECT_EQ(store_.FileStoreMode(), fsmFolder);
  EXPECT_EQ(TDiskPlainFileSystem(folder_ + "/").Folder(), folder_ + "/");
  // An empty folder gets no slash, which would turn "x.dat" into a path at the root of the disk.
  EXPECT_EQ(TDiskPlainFileSystem("").FullPath("x.dat"), "x.dat");

  TAbstractFile* file = store_.OpenFile("t.dat", true, false, false);
  file->WriteBuffer("abc", 3);
  file->Flush();
  EXPECT_EQ(ReadWholeFile(folder_ + "/t.dat"), (std::vector<uint8_t>{'a', 'b', 'c'}));
  store_.CloseFile(file);
  EXPECT_TRUE(store_.OpenFiles().empty());
}

TEST_F(DiskPlainFileSystemTest, OpeningAnOpenNameRaises) {
  store_.OpenFile("t.dat", true, false, false);
  // Open names are compared without regard to case, even where the disk itself would treat them as
  // two files. The message shows the name as the caller wrote it.
  EXPECT_EQ(MessageOf([&] { store_.OpenFile("T.DAT", false, false, false); }),
            "TDiskPlainFileSystem.OpenFile - File \"" + folder_ + "/T.DAT\" is already open.");
}

TEST_F(DiskPlainFileSystemTest, MissingFileAndMissingFolderGiveTheOpenAndCreateErrors) {
  EXPECT_EQ(MessageOf([&] { store_.OpenFile("none.dat", false, false, false); }),
            "Cannot open file \"" + folder_ + "/none.dat\"");
  TDiskPlainFileSystem nowhere(dir_ / "missing");
  EXPECT_EQ(MessageOf([&] { nowhere.OpenFile("t.dat", true, false, false); }),
            "Cannot create file \"" + dir_.Path() + "/missing/t.dat\"");
  EXPECT_TRUE(store_.OpenFiles().empty());
  EXPECT_TRUE(nowhere.OpenFiles().empty());
}

TEST_F(DiskPlainFileSystemTest, NamesThatWouldLeaveTheFolderAreRefused) {
  WriteWholeFile(dir_ / "outside.dat", {1, 2, 3});
  // The folder sub and the file outside.dat both exist, so a refusal below comes from the check of
  // the name and not from a missing target.
  std::filesystem::create_directory(folder_ + "/sub");
  // A backslash counts as a separator here too. The last name is built with an explicit length
  // because a plain literal would end at the zero byte and become the valid name "a".
  const std::string bad_names[] = {"",  ".",         "..",           "../outside.dat",
                                   "sub/x.dat", dir_ / "outside.dat", "..\\outside.dat",
                                   std::string("a\0b", 3)};
  for (const std::string& name : bad_names) {
    SCOPED_TRACE("name: " + name);
    EXPECT_EQ(MessageOf([&] { store_.OpenFile(name, true, false, false); }),
              "Cannot create file \"" + store_.FullPath(name) + "\"");
    EXPECT_EQ(MessageOf([&] { store_.OpenFile(name, false, false, true); }),
              "Cannot open file \"" + store_.FullPath(name) + "\"");
    EXPECT_FALSE(store_.FileExists(name));
    EXPECT_FALSE(store_.DeleteFile(name));
    EXPECT_FALSE(store_.RenameFile(name, "in.dat"));
  }
  store_.CloseFile(store_.OpenFile("in.dat", true, false, false));
  // The new name has to pass the same check as the old one.
  EXPECT_FALSE(store_.RenameFile("in.dat", "../moved.dat"));
  EXPECT_FALSE(store_.RenameFile("in.dat", "sub/moved.dat"));
  EXPECT_EQ(ReadWholeFile(dir_ / "outside.dat"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(Exists(dir_ / "moved.dat"));
  EXPECT_TRUE(Exists(folder_ + "/in.dat"));
  EXPECT_TRUE(store_.OpenFiles().empty());
}

TEST_F(DiskPlainFileSystemTest, OpenFilesAreNeitherDeletedNorRenamedNorRenamedOver) {
  TAbstractFile* open = store_.OpenFile("open.dat", true, false, false);
  store_.CloseFile(store_.OpenFile("closed.dat", true, false, false));
  EXPECT_FALSE(store_.DeleteFile("OPEN.dat"));
  EXPECT_FALSE(store_.RenameFile("open.dat", "new.dat"));
  // A rename would replace the file behind an open handle, so the target is checked against the
  // open list as well as the source.
  EXPECT_FALSE(store_.RenameFile("closed.dat", "open.dat"));
  EXPECT_TRUE(Exists(folder_ + "/open.dat"));
  EXPECT_TRUE(Exists(folder_ + "/closed.dat"));
  store_.CloseFile(open);
  EXPECT_TRUE(store_.DeleteFile("open.dat"));
}

TEST_F(DiskPlainFileSystemTest, FoldersAreNotFiles) {
  // The folder carries the extension that is searched for, so only a check of its type keeps it
  // out of the list. Listed names come back without their extension.
  std::filesystem::create_directory(folder_ + "/tables.dat");
  store_.CloseFile(store_.OpenFile("real.dat", true, false, false));
  EXPECT_FALSE(store_.FileExists("tables.dat"));
  EXPECT_FALSE(store_.DeleteFile("tables.dat"));
  EXPECT_FALSE(store_.RenameFile("tables.dat", "x.dat"));
  std::vector<std::string> list;
  store_.GetFileNames(".dat", list);
  EXPECT_EQ(list, (std::vector<std::string>{"real"}));
}

TEST_F(DiskPlainFileSystemTest, ExclusiveOpenShutsOutEveryOtherOpener) {
  // Each store has its own list of open files, so other cannot know what store_ holds. Only a lock
  // on the file itself can refuse these opens.
  TDiskPlainFileSystem other(folder_);  // another store over the same folder
  store_.CloseFile(store_.OpenFile("t.dat", true, false, false));

  TAbstractFile* exclusive = store_.OpenFile("t.dat", false, true, false);
  EXPECT_EQ(MessageOf([&] { other.OpenFile("t.dat", false, false, false); }),
            "Cannot open file \"" + folder_ + "/t.dat\"")
      << "the read-only retry must not get round the lock either";
  EXPECT_THROW(other.OpenFile("t.dat", false, false, true), Exception);
  store_.CloseFile(exclusive);

  TAbstractFile* shared = store_.OpenFile("t.dat", false, false, false);
  EXPECT_THROW(other.OpenFile("t.dat", false, true, false), Exception);
  TAbstractFile* second = other.OpenFile("t.dat", false, false, false);
  EXPECT_FALSE(second->ReadOnly());
  // This has to be closed before SetExclusive, because an exclusive open is refused while another
  // opener shares the file.
  other.CloseFile(second);
  shared->SetExclusive(true);  // reopens with the lock
  EXPECT_THROW(other.OpenFile("t.dat", false, false, true), Exception);
}

TEST_F(DiskPlainFileSystemTest, ChangingReadOnlyReopensAtTheSamePosition) {
  TAbstractFile* file = store_.OpenFile("t.dat", true, false, false);
  file->WriteBuffer("0123456789", 10);
  // Reading one character at 4 moves the position to 5, and the second reopen keeps it there, so
  // the X replaces the '5'.
  file->SetPosition(4);
  file->SetReadOnly(true);
  EXPECT_EQ(file->GetPosition(), 4);
  EXPECT_EQ(file->Write("x", 1), 0) << "a read-only file takes no writes";
  char c = 0;
  file->ReadBuffer(&c, 1);
  EXPECT_EQ(c, '4');
  file->SetReadOnly(false);
  file->WriteBuffer("X", 1);
  EXPECT_EQ(ReadWholeFile(folder_ + "/t.dat")[5], 'X');
}

class DiskFileFaultTest : public DiskPlainFileSystemTest {
 protected:
  // The factory shares rules_ with the test, so a rule changed later still affects files made by
  // faulty_. The inherited store_ uses the ordinary files of the same folder.
  DiskFileFaultTest()
      : rules_(std::make_shared<faults::TOpenRules>()),
        faulty_(folder_, fsmFolder, faults::RefusingFactory(rules_)) {
    WriteWholeFile(folder_ + "/t.dat", {1, 2, 3});
  }

  std::shared_ptr<faults::TOpenRules> rules_;
  TDiskPlainFileSystem faulty_;
};

TEST_F(DiskFileFaultTest, AFileThatCannotBeWrittenOpensReadOnlyWithoutAnError) {
  rules_->refuse_writable = true;
  TAbstractFile* file = faulty_.OpenFile("t.dat", false, false, false);
  EXPECT_TRUE(file->ReadOnly());
  // The first open asks for write access and is refused; the second asks for reading only and
  // succeeds.
  EXPECT_EQ(rules_->opens, 2);
  uint8_t bytes[3] = {};
  file->ReadBuffer(bytes, 3);
  EXPECT_EQ(bytes[2], 3);
}

TEST_F(DiskFileFaultTest, AReadOnlyOpenIsNotRetried) {
  rules_->refuse_all = true;
  EXPECT_EQ(MessageOf([&] { faulty_.OpenFile("t.dat", false, false, true); }),
            "Cannot open file \"" + folder_ + "/t.dat\"");
  EXPECT_EQ(rules_->opens, 1);
}

TEST_F(DiskFileFaultTest, WhenTheRetryFailsTooTheFileIsNotLeftReadOnly) {
  rules_->refuse_all = true;
  // The file is built directly because a failed OpenFile returns no object whose state could be
  // examined. The retry switches to read-only, and that has to be undone when it fails too.
  TDiskFile file(&faulty_, faulty_.Folder(), faults::RefusingFactory(rules_), "t.dat", false,
                 false);
  EXPECT_EQ(MessageOf([&] { file.Open(false); }), "Cannot open file \"" + folder_ + "/t.dat\"");
  EXPECT_EQ(rules_->opens, 2);
  EXPECT_FALSE(file.ReadOnly());
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(DiskFileFaultTest, AFailedFlushIsReportedAndTheFileStillClosed) {
  TAbstractFile* file = faulty_.OpenFile("t.dat", false, false, false);
  rules_->refuse_flush = true;
  EXPECT_EQ(MessageOf([&] { file->Flush(); }),
            "TDiskFile.Flush - Cannot flush file \"" + folder_ + "/t.dat\"");
  // Close reports the failed flush only after letting go of the file, so the caller sees the error
  // and the store still forgets the file.
  EXPECT_EQ(MessageOf([&] { faulty_.CloseFile(file); }),
            "TDiskFile.Close - Cannot flush file \"" + folder_ + "/t.dat\"");
  EXPECT_TRUE(faulty_.OpenFiles().empty());
  EXPECT_TRUE(store_.DeleteFile("t.dat")) << "nothing holds the file any more";
}

TEST_F(DiskFileFaultTest, AShortWriteRaisesThroughWriteBuffer) {
  TAbstractFile* file = faulty_.OpenFile("t.dat", false, false, false);
  // Write reports a short count through its result; WriteBuffer turns that into an exception.
  rules_->writes->writes_allowed = 0;
  EXPECT_EQ(MessageOf([&] { file->WriteBuffer("abc", 3); }),
            "TAbstractFile.WriteBuffer - Stream write error");
}

}  // namespace
}  // namespace vl
