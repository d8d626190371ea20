// The single-file store seen as a plain file system: opening the store by
// file mode, table files and their handles, what a read-only store allows.
// The behaviour every plain file system shares is in
// plain_file_system_test.cpp.
#include "store/qsfs_plain_file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "store/dir_manager.h"
#include "store/page_file.h"
#include "store/single_file_system.h"
#include "store/tests/plain_file_util.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::Pattern;
using faults::PutTableFile;
using faults::TakeTableFile;

// Checks what is particular to a plain file system kept inside one store file. Each test has its
// own path in a temporary folder; Make creates the store there and Open opens one that already
// exists. A store open for writing refuses a second writer, so tests that reopen for writing let
// the first object go out of scope beforehand. Where the plain interface cannot set up or observe
// a state, such as folders or a file's own password, tests go through Store() to the layer below.
class QSFSPlainFileSystemTest : public ::testing::Test {
 protected:
  // The last constructor argument is what separates this from Open: true creates the store, false
  // requires one to be there.
  std::unique_ptr<TQSFSPlainFileSystem> Make(const std::string& password = "secret",
                                             TDatabaseFileMode mode = dfmCompact) {
    return std::make_unique<TQSFSPlainFileSystem>(path_, password, fsmSingleFile, mode, false,
                                                  false, true);
  }
  std::unique_ptr<TQSFSPlainFileSystem> Open(const std::string& password = "secret",
                                             bool read_only = false) {
    return std::make_unique<TQSFSPlainFileSystem>(path_, password, fsmSingleFile, dfmCompact,
                                                  read_only, false, false);
  }
  // Gives the text of a raised Exception, or a fixed phrase when nothing is raised, so that a
  // missing exception fails the comparison. Other exception types pass through to gtest.
  static std::string MessageOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(nothing raised)";
  }

  faults::TTempDir dir_;
  // Must stay below dir_, as its initializer uses it.
  std::string path_ = dir_ / "user.vltlgr";
};

TEST_F(QSFSPlainFileSystemTest, ANewStoreTakesTheLayoutOfItsFileModeAnOpenedOneKeepsItsOwn) {
  struct Case {
    TDatabaseFileMode mode;
    int32_t page_size;
    int32_t extent;
  } cases[] = {{dfmCompact, TPageFileManager::kMinPageSize, 2},
               {dfmNormal, 4096, 8},
               {dfmLarge, 8192, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    {
      // The inner block closes the new store before it is opened again below.
      auto fs = Make("", c.mode);
      EXPECT_EQ(fs->Store().PageFile().PageSize(), c.page_size);
      EXPECT_EQ(fs->Store().PageFile().Header().ExtentPageCount, c.extent);
      EXPECT_EQ(LastExtentPageCount(), c.extent);
      EXPECT_EQ(fs->Name(), path_);
      EXPECT_EQ(fs->FileStoreMode(), fsmSingleFile);
      EXPECT_FALSE(fs->ReadOnly());
    }
    // Opens with a mode other than the one used to create: dfmCompact for the large store,
    // dfmLarge for the other two. A matching page size can then only come from the file itself.
    auto opened = std::make_unique<TQSFSPlainFileSystem>(
        path_, "", fsmSingleFile, c.mode == dfmLarge ? dfmCompact : dfmLarge, false, false, false);
    EXPECT_EQ(opened->Store().PageFile().PageSize(), c.page_size);
    EXPECT_EQ(opened->Store().PageFile().Header().ExtentPageCount, c.extent);
  }
}

TEST_F(QSFSPlainFileSystemTest, AFileModeThatNamesNoLayoutMakesNothing) {
  // Taken first because earlier tests in the same process may have changed it; only the lack of
  // change matters.
  const int32_t before = LastExtentPageCount();
  EXPECT_THROW(Make("", static_cast<TDatabaseFileMode>(3)), Exception);
  EXPECT_FALSE(faults::Exists(path_));
  EXPECT_EQ(LastExtentPageCount(), before);
}

TEST_F(QSFSPlainFileSystemTest, EveryStoreThatCannotBeOpenedRaises) {
  // The returned store is destroyed at the end of this statement, leaving a closed store with the
  // password \"secret\" on disk.
  Make();
  faults::WriteWholeFile(dir_ / "damaged.vltlgr", std::vector<uint8_t>(2048, 0xA5));
  auto open = [&](const std::string& name, const std::string& password, bool read_only) {
    // Captures by copy, because the parameters are references that may be to temporaries, and the
    // returned lambda can run after they are gone.
    return [=] {
      TQSFSPlainFileSystem fs(name, password, fsmSingleFile, dfmCompact, read_only, false, false);
    };
  };
  EXPECT_THROW(open(dir_ / "missing.vltlgr", "secret", false)(), Exception);
  EXPECT_THROW(open(dir_ / "missing.vltlgr", "secret", true)(), Exception);
  EXPECT_THROW(open(dir_ / "damaged.vltlgr", "secret", false)(), Exception);
  EXPECT_EQ(MessageOf(open(path_, "wrong", true)),
            "TQSingleFileSystem.Create - invalid password specified, file name = \"" + path_ +
                "\"");

  // Held to the end of the test, so the opens below meet a live writer: a second writer is
  // refused, a reader is not.
  auto writer = Open();
  EXPECT_THROW(open(path_, "secret", false)(), EStoreInUse);
  EXPECT_EQ(MessageOf(open(path_, "secret", false)), "File is in use by another process.");
  EXPECT_NO_THROW(open(path_, "secret", true)()) << "a reader still opens";
}

TEST_F(QSFSPlainFileSystemTest, ClosingAFileMakesItsNewSizeVisibleToReaders) {
  auto fs = Make();
  TAbstractFile* file = fs->OpenFile("t.dat", true, false, false);
  const auto bytes = Pattern(1300, 5);
  file->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  fs->CloseFile(file);

  // The writer still holds the store; a reader sees what the close wrote.
  auto reader = faults::OpenStore(path_, "secret", 0x40);
  std::vector<uint8_t> got;
  ASSERT_TRUE(faults::GetFile(*reader, "t.dat", got));
  EXPECT_EQ(got, bytes);
}

TEST_F(QSFSPlainFileSystemTest, FilesLeftOpenAreClosedBeforeTheStore) {
  {
    // Neither file is closed here. Destroying the store at the end of the block has to close both,
    // or their sizes and bytes would not be found on reopening.
    auto fs = Make();
    TAbstractFile* file = fs->OpenFile("a.dat", true, false, false);
    file->WriteBuffer(Pattern(700, 1).data(), 700);
    TAbstractFile* other = fs->OpenFile("b.dat", true, true, false);
    other->WriteBuffer(Pattern(30, 2).data(), 30);
  }
  auto fs = Open();
  EXPECT_EQ(TakeTableFile(*fs, "a.dat"), Pattern(700, 1));
  EXPECT_EQ(TakeTableFile(*fs, "b.dat"), Pattern(30, 2));
}

TEST_F(QSFSPlainFileSystemTest, FilesOfAReadOnlyStoreOpenReadOnlyAndChangeNothing) {
  {
    auto fs = Make();
    PutTableFile(*fs, "t.dat", Pattern(40, 3));
  }
  auto fs = Open("secret", true);
  EXPECT_TRUE(fs->ReadOnly());
  // Asks for write access, yet the store's own read-only state decides.
  TAbstractFile* file = fs->OpenFile("t.dat", false, false, false);
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_EQ(file->Write("x", 1), 0);
  EXPECT_EQ(MessageOf([&] { file->SetSize(0); }),
            "TQSFSFile.SetSize - Cannot set the size of file \"t.dat\"");
  // A write of no bytes normally cuts the file at the position, here 0, so it has to raise instead
  // of returning 0 as the write above does.
  EXPECT_THROW(file->Write(nullptr, 0), Exception) << "nor is it cut";
  file->SetReadOnly(false);
  EXPECT_TRUE(file->ReadOnly()) << "asked to write again, it still can only read";
  EXPECT_EQ(file->GetSize(), 40);
  fs->CloseFile(file);

  EXPECT_EQ(MessageOf([&] { fs->OpenFile("new.dat", true, false, false); }),
            "Cannot create file \"new.dat\"");
  EXPECT_EQ(MessageOf([&] { fs->OpenFile("missing.dat", false, false, false); }),
            "Cannot open file \"missing.dat\"");
  // The failed opens must leave no entry behind in the list of open files.
  EXPECT_TRUE(fs->OpenFiles().empty());
  EXPECT_FALSE(fs->DeleteFile("t.dat"));
  EXPECT_FALSE(fs->RenameFile("t.dat", "u.dat"));
  EXPECT_EQ(TakeTableFile(*fs, "t.dat"), Pattern(40, 3));
}

TEST_F(QSFSPlainFileSystemTest, ChangingAccessReopensTheFileAtTheSamePosition) {
  auto fs = Make();
  TAbstractFile* file = fs->OpenFile("t.dat", true, false, false);
  file->WriteBuffer(Pattern(600, 1).data(), 600);
  // Short of the end, so that a reopen that went to either the start or the end would show.
  file->SetPosition(550);
  file->SetReadOnly(true);
  EXPECT_EQ(file->GetPosition(), 550);
  EXPECT_EQ(file->GetSize(), 600) << "the grown size survived the reopen";
  EXPECT_EQ(file->Write("x", 1), 0);
  // Two changes in a row, each of which has to carry the position over.
  file->SetExclusive(true);
  file->SetReadOnly(false);
  EXPECT_EQ(file->GetPosition(), 550);
  EXPECT_EQ(file->Write("xyz", 3), 3);
  fs->CloseFile(file);
  // The three bytes replace 550 to 552 in place, so the file stays 600 bytes long.
  auto expected = Pattern(600, 1);
  expected[550] = 'x';
  expected[551] = 'y';
  expected[552] = 'z';
  EXPECT_EQ(TakeTableFile(*fs, "t.dat"), expected);
}

TEST_F(QSFSPlainFileSystemTest, AFileWithAPasswordOfItsOwnOpensOnlyWhenTheHandlerAnswers) {
  auto fs = Make();
  // Written through the store below, since OpenFile takes no password.
  ASSERT_EQ(faults::PutFile(fs->Store(), "own.dat", Pattern(100, 8), "filepw"), 100);
  EXPECT_EQ(MessageOf([&] { fs->OpenFile("own.dat", false, false, true); }),
            "Cannot open file \"own.dat\"");
  EXPECT_TRUE(fs->OpenFiles().empty());

  int asked = 0;
  // The handler supplies the password and clears cancel. One call is enough, because the first
  // answer is right.
  fs->Store().OnPassword = [&](TQSingleFileSystem&, const std::string& name,
                               std::string& password, bool& cancel) {
    ++asked;
    EXPECT_EQ(name, "own.dat");
    password = "filepw";
    cancel = false;
  };
  EXPECT_EQ(TakeTableFile(*fs, "own.dat"), Pattern(100, 8));
  EXPECT_EQ(asked, 1);
}

TEST_F(QSFSPlainFileSystemTest, OnlyFilesOfTheRootAreSeen) {
  auto fs = Make();
  // The folder is named like a table file, so only its being a folder can keep it out of the
  // results.
  ASSERT_TRUE(fs->Store().ForceDirectories("dir.dat"));
  ASSERT_EQ(faults::PutFile(fs->Store(), "dir.dat/inner.dat", Pattern(5, 1)), 5);
  PutTableFile(*fs, "a.dat", Pattern(5, 2));
  PutTableFile(*fs, "a.idx", Pattern(5, 3));
  PutTableFile(*fs, "b", Pattern(5, 4));

  std::vector<std::string> names;
  fs->GetFileNames("", names);
  // a.dat and a.idx both shorten to a, which must appear once. The list is not sorted here, so its
  // order counts too.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"})) << "each name once, no folders";
  fs->GetFileNames(".dat", names);
  EXPECT_EQ(names, std::vector<std::string>{"a"});

  EXPECT_FALSE(fs->FileExists("dir.dat"));
  EXPECT_FALSE(fs->DeleteFile("dir.dat"));
  EXPECT_FALSE(fs->RenameFile("dir.dat", "c.dat"));
  // Paths with either separator, the parent folder, an empty name and a leading slash are all
  // refused, even \"/a.dat\" while a.dat exists in the root.
  for (const char* name : {"dir.dat/inner.dat", "dir.dat\\inner.dat", "..", "", "/a.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fs->FileExists(name));
    EXPECT_FALSE(fs->DeleteFile(name));
    EXPECT_FALSE(fs->RenameFile("a.dat", name));
    EXPECT_EQ(MessageOf([&] { fs->OpenFile(name, false, false, true); }),
              std::string("Cannot open file \"") + name + "\"");
    EXPECT_EQ(MessageOf([&] { fs->OpenFile(name, true, false, false); }),
              std::string("Cannot create file \"") + name + "\"");
  }
  // The refused deletes and renames above must have left both files where they were.
  EXPECT_TRUE(fs->Store().FileExists("dir.dat/inner.dat"));
  EXPECT_TRUE(fs->FileExists("a.dat"));
}

TEST_F(QSFSPlainFileSystemTest, ACreateEmptiesAClosedFileOfThatName) {
  auto fs = Make();
  PutTableFile(*fs, "t.dat", Pattern(2000, 1));
  // The other spelling must reach the same file: its 2000 bytes are dropped, and reading t.dat
  // afterwards gives just the three new ones.
  TAbstractFile* file = fs->OpenFile("T.DAT", true, false, false);
  EXPECT_EQ(file->GetSize(), 0);
  file->WriteBuffer("abc", 3);
  fs->CloseFile(file);
  EXPECT_EQ(TakeTableFile(*fs, "t.dat"), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

}  // namespace
}  // namespace vl
