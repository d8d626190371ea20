#include "store/single_file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "store/corruption.h"
#include "store/store_status.h"
#include "store/tests/sfs_test_util.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::GetFile;
using faults::kSmallData;
using faults::MakeStore;
using faults::OpenStore;
using faults::Pattern;
using faults::PutFile;
using faults::TTempDir;

TEST(SingleFileSystemTest, FilesReadBackAcrossReopenPlainAndEncrypted) {
  for (const std::string password : {"", "secret"}) {
    TTempDir dir;
    const std::string path = dir / "s.vltlgr";
    const std::vector<size_t> sizes = {0, 1, 17, 511, 512, 513, 5000};
    {
      auto fs = MakeStore(path, password);
      for (size_t size : sizes) {
        ASSERT_EQ(PutFile(*fs, "f" + std::to_string(size), Pattern(size, 3)), int32_t(size));
      }
    }
    auto fs = OpenStore(path, password);
    EXPECT_EQ(fs->IsEncrypted(), !password.empty());
    for (size_t size : sizes) {
      std::vector<uint8_t> back;
      ASSERT_TRUE(GetFile(*fs, "F" + std::to_string(size), back)) << size;
      EXPECT_EQ(back, Pattern(size, 3)) << size;
    }
  }
}

TEST(SingleFileSystemTest, WrongPasswordRefusedAndNothingWritten) {
  TTempDir dir;
  const std::string path = dir / "p.vltlgr";
  {
    auto fs = MakeStore(path, "right");
    PutFile(*fs, "a", Pattern(100, 1));
  }
  const auto before = faults::ReadWholeFile(path);
  EXPECT_THROW(OpenStore(path, "wrong"), Exception);
  EXPECT_THROW(OpenStore(path, ""), Exception);
  EXPECT_FALSE(CheckSingleFilePassword(path, "wrong"));
  EXPECT_TRUE(CheckSingleFilePassword(path, "right"));
  EXPECT_TRUE(IsSingleFileEncrypted(path));
  EXPECT_EQ(faults::ReadWholeFile(path), before);
}

TEST(SingleFileSystemTest, KeyPassingTheRecordCheckButNotTheDirectoryIsRefused) {
  // A wrong password that the record's 16-bit check accepts: simulated by
  // putting another store's record (another master key, same password)
  // into the header, so the check passes and the directory is noise.
  TTempDir dir;
  const std::string a = dir / "a.vltlgr", b = dir / "b.vltlgr";
  {
    auto fs = MakeStore(a, "pw");
    PutFile(*fs, "x", Pattern(10, 1));
    MakeStore(b, "pw");
  }
  {
    TPageFileManager pa(a, 0x12, "pw", "", "", false, 544, 2, -1);
    TPageFileManager pb(b, 0, "pw", "", "", false, 544, 2, -1);
    pa.Header().PasswordRecord = pb.Header().PasswordRecord;
    pa.SaveHeader();
  }
  EXPECT_FALSE(CheckSingleFilePassword(a, "pw"));
  EXPECT_THROW(OpenStore(a, "pw"), Exception);
}

// Rewrites every page of one type of a closed store through the page
// layer: change gets the page as read (deciphered under the master key when
// decipher is set, else as stored) and may alter its header before it is
// written back with a checksum that fits (coded by its header when
// decipher is set, else as it stands).
void RewritePages(const std::string& path, const std::string& password, uint8_t type,
                  bool decipher, const std::function<void(TPageBuffer&)>& change) {
  TPageFileManager pf(path, 0x12, password, "", "", false, faults::kSmallPage, 2, -1);
  TPageBuffer page;
  pf.InitPageBuffer(page);
  for (int32_t n = 1; n < pf.Header().PageCount; ++n) {
    if (!pf.ReadPage(page, n, -1, {}, !decipher, type)) continue;
    change(page);
    ASSERT_TRUE(pf.WritePage(page, n, -1, {}, !decipher));
  }
}

// Without the password, whoever can write the file can put plain pages with
// a right checksum in it, or pages whose checksum type checks nothing: an
// encrypted store refuses them as damaged instead of reading them as the
// user's data, and damage is never reported as a wrong password.
TEST(SingleFileSystemTest, ForgedPagesOfAnEncryptedStoreAreRefusedAsDamage) {
  TTempDir dir;
  const std::string path = dir / "f.vltlgr";
  {
    auto fs = MakeStore(path, "pw");
    ASSERT_EQ(PutFile(*fs, "a", Pattern(700, 1)), 700);
    ASSERT_EQ(PutFile(*fs, "own", Pattern(100, 2), "mine"), 100);
  }
  const auto sound = faults::ReadWholeFile(path);
  auto expect_data_refused = [&](int32_t status) {
    auto fs = OpenStore(path, "pw");
    std::vector<uint8_t> back;
    EXPECT_FALSE(GetFile(*fs, "a", back));
    EXPECT_NE(back, Pattern(700, 1));
    EXPECT_EQ(fs->LastError(), status);
    faults::WriteWholeFile(path, sound);
  };

  // File data pages written plain (as read: the user's own bytes, which a
  // forger would replace) with a valid checksum.
  RewritePages(path, "pw", kPageTypeFileData, true,
               [](TPageBuffer& page) { page.Header.EncryptionType = kEncryptionNone; });
  expect_data_refused(kStatusDecipher);
  // A checksum type that checks nothing, over the unchanged enciphered bytes.
  RewritePages(path, "pw", kPageTypeFileData, false,
               [](TPageBuffer& page) { page.Header.ChecksumType = 9; });
  expect_data_refused(kStatusChecksum);

  // A plain directory page: the store does not open, and says the file is
  // damaged; the password itself is right.
  RewritePages(path, "pw", kPageTypeDirectory, true,
               [](TPageBuffer& page) { page.Header.EncryptionType = kEncryptionNone; });
  EXPECT_TRUE(CheckSingleFilePassword(path, "pw"));
  EXPECT_THROW(OpenStore(path, "pw"), EStoreCorrupted);
  faults::WriteWholeFile(path, sound);
  auto fs = OpenStore(path, "pw");
  std::vector<uint8_t> back;
  EXPECT_TRUE(GetFile(*fs, "a", back));
  EXPECT_TRUE(GetFile(*fs, "own", back, "mine"));
  EXPECT_EQ(back, Pattern(100, 2));
}

// A file with a password of its own is enciphered even in a plain store.
TEST(SingleFileSystemTest, PlainPagesOfAFileWithItsOwnPasswordAreRefused) {
  TTempDir dir;
  const std::string path = dir / "o.vltlgr";
  {
    auto fs = MakeStore(path);
    ASSERT_EQ(PutFile(*fs, "own", Pattern(100, 2), "mine"), 100);
    ASSERT_EQ(PutFile(*fs, "plain", Pattern(100, 3)), 100);
  }
  RewritePages(path, "", kPageTypeFileData, false, [](TPageBuffer& page) {
    page.Header.EncryptionType = kEncryptionNone;
  });
  auto fs = OpenStore(path);
  std::vector<uint8_t> back;
  EXPECT_FALSE(GetFile(*fs, "own", back, "mine"));
  EXPECT_EQ(fs->LastError(), kStatusDecipher);
  EXPECT_TRUE(GetFile(*fs, "plain", back));
  EXPECT_EQ(back, Pattern(100, 3));
}

TEST(SingleFileSystemTest, ReadWriteSeekAndHoles) {
  TTempDir dir;
  auto fs = MakeStore(dir / "rw.vltlgr");
  const int32_t h = fs->FileOpen("f", TQSingleFileSystem::kCreateMode);
  ASSERT_GE(h, 0);
  // Writing 10 bytes at 2000 makes a 2010-byte file whose first 2000 bytes are zero.
  EXPECT_EQ(fs->FileSeek(h, 0, 2000), 2000);
  EXPECT_EQ(fs->FileWrite(h, "0123456789", 10), 10);
  EXPECT_EQ(fs->FileSize(h), 2010);
  std::vector<uint8_t> back(3000, 0xEE);
  EXPECT_EQ(fs->FileSeek(h, 0, 0), 0);
  EXPECT_EQ(fs->FileRead(h, back.data(), 3000), 2010);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 2000), std::vector<uint8_t>(2000, 0));
  EXPECT_EQ(std::memcmp(back.data() + 2000, "0123456789", 10), 0);
  // Seek: from the end, relative, and refused below zero (position kept).
  EXPECT_EQ(fs->FileSeek(h, 2, -10), 2000);
  EXPECT_EQ(fs->FileSeek(h, 1, -2001), -1);
  EXPECT_EQ(fs->FileSeek(h, 0, -1), -1);
  EXPECT_EQ(fs->FileSeek(h, 1, 0), 2000);
  EXPECT_EQ(fs->FileRead(h, back.data(), 4), 4);
  EXPECT_EQ(std::memcmp(back.data(), "0123", 4), 0);
  // Unknown handles.
  EXPECT_EQ(fs->FileRead(99, back.data(), 4), 0);
  EXPECT_EQ(fs->FileSetSize(99, 4), kStatusNoHandle);
  fs->FileClose(h);
  EXPECT_EQ(fs->FileOpen("f", 0), 1);  // handle numbers keep counting
}

TEST(SingleFileSystemTest, ShrinkThenGrowShowsZerosNotOldBytes) {
  TTempDir dir;
  auto fs = MakeStore(dir / "z.vltlgr", "k");
  const int32_t h = fs->FileOpen("f", TQSingleFileSystem::kCreateMode);
  const auto bytes = Pattern(1500, 9);
  ASSERT_EQ(fs->FileWrite(h, bytes.data(), 1500), 1500);
  struct Case {
    int64_t cut;
    bool by_set_size;   // grow again by set-size, else by a write past the end
  };
  for (Case c : {Case{700, true}, Case{700, false}, Case{100, false}, Case{1024, true}, Case{0, true}}) {
    ASSERT_EQ(fs->FileSetSize(h, c.cut), c.cut);
    if (c.by_set_size) {
      ASSERT_EQ(fs->FileSetSize(h, 1500), 1500);
    } else {
      fs->FileSeek(h, 0, 1499);
      ASSERT_EQ(fs->FileWrite(h, &bytes[1499], 1), 1);
    }
    std::vector<uint8_t> back(1500);
    fs->FileSeek(h, 0, 0);
    ASSERT_EQ(fs->FileRead(h, back.data(), 1500), 1500);
    for (int64_t i = 0; i < 1500; ++i) {
      const uint8_t want = i < c.cut ? bytes[i] : (!c.by_set_size && i == 1499 ? bytes[i] : 0);
      ASSERT_EQ(back[i], want) << "cut " << c.cut << " at " << i;
    }
    fs->FileSeek(h, 0, 0);
    ASSERT_EQ(fs->FileWrite(h, bytes.data(), 1500), 1500);
  }
}

TEST(SingleFileSystemTest, CreateOverExistingDeleteRenameAndOpenFiles) {
  TTempDir dir;
  auto fs = MakeStore(dir / "d.vltlgr");
  ASSERT_EQ(PutFile(*fs, "a.dat", Pattern(900, 1)), 900);
  // Create over a closed file: empty again, same item slot.
  const int32_t slot = fs->Directory().FindItem("a.dat");
  ASSERT_EQ(PutFile(*fs, "A.DAT", Pattern(10, 2)), 10);
  EXPECT_EQ(fs->Directory().FindItem("a.dat"), slot);
  std::vector<uint8_t> back;
  ASSERT_TRUE(GetFile(*fs, "a.dat", back));
  EXPECT_EQ(back, Pattern(10, 2));
  // An open file is neither replaced, deleted nor renamed.
  const int32_t h = fs->FileOpen("a.dat", 2);
  EXPECT_EQ(fs->CreateFile("a.dat"), kStatusFileOpen);
  EXPECT_EQ(fs->FileOpen("a.dat", TQSingleFileSystem::kCreateMode), h + 1);  // opens the existing one
  fs->FileClose(h + 1);
  EXPECT_FALSE(fs->DeleteFile("a.dat"));
  EXPECT_FALSE(fs->RenameFile("a.dat", "b.dat"));
  fs->FileClose(h);
  // Rename: case-only allowed, onto an existing name refused, into a new folder.
  ASSERT_EQ(PutFile(*fs, "c.dat", {}), 0);
  EXPECT_TRUE(fs->RenameFile("a.dat", "A.dat"));
  EXPECT_FALSE(fs->RenameFile("A.dat", "c.dat"));
  EXPECT_TRUE(fs->RenameFile("A.dat", "\\sub\\deep\\b.dat"));
  EXPECT_TRUE(fs->DirectoryExists("/sub/deep"));
  EXPECT_TRUE(fs->FileExists("sub/deep/B.DAT"));
  EXPECT_FALSE(fs->FileExists("a.dat"));
  EXPECT_FALSE(fs->FileExists("\\"));
  EXPECT_TRUE(fs->FileExists("sub"));
  // A folder is not opened as a file, nor moved under itself, nor deleted
  // while it holds items.
  EXPECT_EQ(fs->FileOpen("sub", 0), -1);
  EXPECT_FALSE(fs->RenameFile("sub", "sub\\deep\\sub2"));
  EXPECT_FALSE(fs->DeleteFile("sub"));
  // A path through a file, or a refused password, is an answer and leaves
  // the store usable.
  EXPECT_FALSE(fs->RenameFile("sub\\deep\\b.dat", "c.dat\\x\\b.dat"));
  EXPECT_FALSE(fs->ForceDirectories("c.dat\\x"));
  EXPECT_THROW(fs->CreateFile("long", std::string(40, 'p')), Exception);
  EXPECT_FALSE(fs->FileExists("long"));
  ASSERT_TRUE(GetFile(*fs, "\\sub\\deep\\b.dat", back));
  EXPECT_EQ(back, Pattern(10, 2));
  // Deleting frees the slot for the next item.
  const int32_t c_slot = fs->Directory().FindItem("c.dat");
  EXPECT_TRUE(fs->DeleteFile("c.dat"));
  EXPECT_FALSE(fs->DeleteFile("c.dat"));
  ASSERT_EQ(PutFile(*fs, "e.dat", {}), 0);
  EXPECT_EQ(fs->Directory().FindItem("e.dat"), c_slot);
}

// A long name of multibyte characters is cut at a character boundary when
// the item is written, and the same way when a path is resolved: creating
// the file finds the item it wrote, and creating it again replaces it.
TEST(SingleFileSystemTest, LongMultibyteNamesFindTheirItem) {
  TTempDir dir;
  auto fs = MakeStore(dir / "m.vltlgr");
  std::string name;
  while (name.size() < 300) name += "\xC3\xA9";  // 2-byte characters: 259 bytes cut one in two
  const std::string kept = name.substr(0, 258);
  ASSERT_EQ(PutFile(*fs, name, Pattern(10, 1)), 10);
  ASSERT_EQ(PutFile(*fs, name, Pattern(20, 2)), 20);
  EXPECT_TRUE(fs->FileExists(kept));
  std::vector<uint8_t> back;
  ASSERT_TRUE(GetFile(*fs, name, back));
  EXPECT_EQ(back, Pattern(20, 2));
  TSearchRec rec;
  int32_t found = 0;
  for (int32_t r = fs->FindFirst("*", 0, rec); r == 0; r = fs->FindNext(rec)) {
    EXPECT_EQ(rec.Name, kept);
    ++found;
  }
  fs->FindClose(rec);
  EXPECT_EQ(found, 1);
}

TEST(SingleFileSystemTest, DirectoryPagesChainAndSearch) {
  TTempDir dir;
  const std::string path = dir / "dir.vltlgr";
  {
    auto fs = MakeStore(path);
    // One item per 544-byte directory page: ten files need ten linked pages.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(PutFile(*fs, "t" + std::to_string(i) + ".dat", {}), 0);
    ASSERT_EQ(PutFile(*fs, "readme.txt", {}), 0);
    ASSERT_TRUE(fs->ForceDirectories("\\x.dat"));
    EXPECT_EQ(fs->PageFile().Header().DIRPageCount, 12);
    // A name of 300 characters is kept as its first 259.
    ASSERT_EQ(PutFile(*fs, std::string(300, 'n'), {}), 0);
    EXPECT_TRUE(fs->FileExists(std::string(259, 'N')));
  }
  auto fs = OpenStore(path, {}, 0x40);
  auto collect = [&](const std::string& mask, int32_t attr) {
    std::vector<std::string> names;
    TSearchRec rec;
    for (int32_t r = fs->FindFirst(mask, attr, rec); r == 0; r = fs->FindNext(rec)) {
      names.push_back(rec.Name);
    }
    fs->FindClose(rec);
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(collect("\\*.dat", 63).size(), 11u);  // the folder x.dat included
  EXPECT_EQ(collect("*.dat", 0).size(), 10u);     // attribute 0: no folders
  EXPECT_EQ(collect("t?.DAT", 0).size(), 10u);
  EXPECT_EQ(collect("*.txt", 0), std::vector<std::string>{"readme.txt"});
  TSearchRec rec;
  EXPECT_EQ(fs->FindFirst("nowhere\\*", 63, rec), -2);
  EXPECT_EQ(fs->FindFirst("*.none", 63, rec), -5);
  // A read-only store opens nothing for writing and creates nothing.
  EXPECT_EQ(fs->FileOpen("t1.dat", 2), -1);
  EXPECT_EQ(fs->FileOpen("new", TQSingleFileSystem::kCreateMode), -1);
  EXPECT_GE(fs->FileOpen("t1.dat", 0), 0);
}

TEST(SingleFileSystemTest, FilesWithTheirOwnPassword) {
  TTempDir dir;
  const std::string path = dir / "own.vltlgr";
  {
    auto fs = MakeStore(path, "store");
    ASSERT_EQ(PutFile(*fs, "mine", Pattern(700, 5), "own"), 700);
  }
  auto fs = OpenStore(path, "store");
  std::vector<uint8_t> back;
  EXPECT_FALSE(GetFile(*fs, "mine", back));  // no handler: the request is refused
  EXPECT_FALSE(GetFile(*fs, "mine", back, "bad"));
  int asked = 0;
  fs->OnPassword = [&](TQSingleFileSystem&, const std::string& name, std::string& pw, bool& cancel) {
    EXPECT_EQ(name, "mine");
    pw = ++asked < 3 ? "still bad" : "own";
    cancel = false;
  };
  ASSERT_TRUE(GetFile(*fs, "mine", back, "bad"));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(back, Pattern(700, 5));
  // Creating over it with a wrong password while it is open does not open
  // it under a wrong key.
  const int32_t h = fs->FileOpen("mine", 0, "own");
  EXPECT_EQ(fs->FileOpen("mine", TQSingleFileSystem::kCreateMode, "other"), -1);
  fs->FileClose(h);
}

TEST(SingleFileSystemTest, SecondWriterRefusedReaderAdmitted) {
  TTempDir dir;
  const std::string path = dir / "lock.vltlgr";
  auto writer = MakeStore(path);
  PutFile(*writer, "a", Pattern(50, 1));
  writer->FileFlush(0);
  EXPECT_THROW(OpenStore(path, {}, 0x22), EStoreInUse);
  EXPECT_THROW(MakeStore(path), EStoreInUse);
  auto reader = OpenStore(path, {}, 0x40);
  std::vector<uint8_t> back;
  ASSERT_TRUE(GetFile(*reader, "a", back));
  EXPECT_EQ(back, Pattern(50, 1));
  writer.reset();
  EXPECT_NO_THROW(OpenStore(path, {}, 0x22));
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

TEST(SingleFileSystemTest, InMemoryStoresNeverTouchTheDisk) {
  faults::TTempDir dir;
  const std::string path = dir / "mem.vltlgr";
  {
    TQSingleFileSystem fs(path, TQSingleFileSystem::kCreateMode, true, "pw", "", "", 544, 2, -1);
    ASSERT_EQ(PutFile(fs, "a", Pattern(1000, 1)), 1000);
    std::vector<uint8_t> back;
    ASSERT_TRUE(GetFile(fs, "a", back));
    EXPECT_EQ(back, Pattern(1000, 1));
    std::string log;
    EXPECT_FALSE(fs.Repair(log, false));  // nothing to swap with
  }
  EXPECT_FALSE(faults::Exists(path));
  // Created in memory over an existing store: that store's content is loaded
  // and the disk file left as it was.
  {
    auto disk = MakeStore(path, "pw");
    PutFile(*disk, "b", Pattern(600, 2));
  }
  const auto before = faults::ReadWholeFile(path);
  TQSingleFileSystem fs(path, TQSingleFileSystem::kCreateMode, true, "pw", "", "", 544, 2, -1);
  std::vector<uint8_t> back;
  ASSERT_TRUE(GetFile(fs, "b", back));
  EXPECT_EQ(back, Pattern(600, 2));
  EXPECT_EQ(PutFile(fs, "b", Pattern(10, 3)), 10);
  EXPECT_EQ(faults::ReadWholeFile(path), before);
}

}  // namespace
}  // namespace vl
