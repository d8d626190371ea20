/*
 * Exercises TQSFSHugeFile, which presents a chain of size-limited part files as one continuous
 * file. The tests write through one object, then look at the raw files on disk, where each part
 * has a header naming the next one, and in several cases reopen the chain through a second object.
 * Later tests rewrite that name to break the chain, load the parts into memory, or make a write
 * fail while a part is being added. Most expected sizes follow from one sum: a part limited to
 * 1000 bytes holds 720 data bytes after its 280-byte header.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/huge_file.h"
#include "store/memory_file.h"
#include "store/tests/fault_file.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::Exists;
using faults::ReadWholeFile;
using faults::TTempDir;
using faults::WriteWholeFile;

constexpr int64_t kHeader = TPartFileHeader::kSize;

// Decodes the part header that starts at byte `at` of the file, which is nonzero only when foreign
// bytes precede the first part. The copy is unchecked, so the file must hold at least `at` +
// kHeader bytes.
TPartFileHeader HeaderAt(const std::string& path, int64_t at = 0) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  uint8_t raw[kHeader];
  std::memcpy(raw, bytes.data() + at, kHeader);
  return TPartFileHeader::Decode(raw);
}

// Each byte is (i * 7 + seed) mod 256, so Pattern(3, 3) gives 3, 10, 17. As 7 is odd, the values
// repeat only after 256 bytes; data displaced by one part's 720 bytes therefore doesn't compare
// equal.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed);
  return v;
}

// Sets the next-part name in a part header on disk.
void SetNextName(const std::string& path, const std::string& name, int64_t at = 0) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  // The whole 261-byte name field is cleared first, so that a shorter name leaves no tail of the
  // old one. The new name must fit in that field.
  std::memset(bytes.data() + at + 16, 0, 261);
  std::memcpy(bytes.data() + at + 16, name.data(), name.size());
  WriteWholeFile(path, bytes);
}

TEST(HugeFileTest, PartSizeLimits) {
  TTempDir dir;
  try {
    // One byte under the limit must make the constructor itself throw; ADD_FAILURE is reached only
    // if it doesn't. The limit of 380 leaves 100 data bytes after the header, as the next check
    // shows.
    TQSFSHugeFile f(dir / "a.db", false, true, false, 379);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "File part size is too small. Minimal part size is 380");
  }
  TQSFSHugeFile f(dir / "a.db", false, true, false, 380);
  EXPECT_EQ(f.PartDataSize(), 100);
  struct Case {
    int64_t fs_type, size;
  };
  const Case cases[] = {
      {0x4d44, 4294967295LL},                          // FAT
      {0x9660, 0},                                     // CD: the caller's default
      {0xEF53, std::numeric_limits<int64_t>::max() - 1},  // ext2/3/4
      {0x58465342, std::numeric_limits<int64_t>::max() - 1},  // xfs
  };
  for (const Case& c : cases) EXPECT_EQ(MaxPartSizeForFileSystemType(c.fs_type), c.size) << c.fs_type;
  EXPECT_GT(GetMaxFilePartSize(dir / "a.db"), 4294967295LL);  // test folders are not on FAT
}

TEST(HugeFileTest, WritesSpreadOverPartsAndTruncationDeletesThem) {
  TTempDir dir;
  const std::string path = dir / "x.db";
  TQSFSHugeFile f(path, false, true, false, 1000);
  ASSERT_TRUE(f.Open(true, false));
  const std::vector<uint8_t> data = Pattern(1500);
  // The 1500 bytes split as 720 + 720 + 60, so the last part file is 280 + 60 = 340 bytes long.
  f.WriteBuffer(data.data(), 1500);
  f.Flush();
  EXPECT_EQ(ReadWholeFile(path).size(), 1000u);
  EXPECT_EQ(ReadWholeFile(path + "1").size(), 1000u);
  EXPECT_EQ(ReadWholeFile(path + "2").size(), 340u);
  EXPECT_EQ(HeaderAt(path).NextPartName, "x.db1");
  EXPECT_EQ(HeaderAt(path + "1").NextPartName, "x.db2");
  EXPECT_EQ(HeaderAt(path + "2").NextPartName, "");
  EXPECT_EQ(HeaderAt(path + "2").MaxPartSize, 1000);
  // Reads cross the part boundaries; at and past the end they return what exists.
  std::vector<uint8_t> back(1600);
  f.SetPosition(0);
  EXPECT_EQ(f.Read(back.data(), 1600), 1500);
  back.resize(1500);
  EXPECT_EQ(back, data);
  f.SetPosition(1500);
  EXPECT_EQ(f.Read(back.data(), 10), 0);
  // Moving past the end is allowed. Read then reports 0 bytes, while ReadBuffer throws because it
  // must deliver the full count.
  f.SetPosition(5000);
  EXPECT_EQ(f.Read(back.data(), 10), 0);
  EXPECT_THROW(f.ReadBuffer(back.data(), 10), Exception);
  EXPECT_THROW(f.Seek(0, -1), Exception);
  // Origin 1 counts from the current position, 5000 here, so the target would be -1000.
  EXPECT_THROW(f.Seek(1, -6000), Exception);

  // 500 bytes fit in the first part, so both later parts go, the link to them is cleared, and the
  // file shrinks to 280 + 500 = 780 bytes.
  f.SetSize(500);
  f.Flush();
  EXPECT_FALSE(Exists(path + "1"));
  EXPECT_FALSE(Exists(path + "2"));
  EXPECT_EQ(ReadWholeFile(path).size(), 780u);
  EXPECT_EQ(HeaderAt(path).NextPartName, "");
  f.Close();
  TQSFSHugeFile again(path, false, true, false, -1);
  ASSERT_TRUE(again.Open(false, false));
  EXPECT_EQ(again.GetSize(), 500);
  EXPECT_EQ(again.MaxPartSize(), 1000);  // from the file
}

TEST(HugeFileTest, ForeignBytesBeforeTheFirstPart) {
  TTempDir dir;
  const std::string path = dir / "o.db";
  {
    // The inner scope destroys the object, so the part is complete on disk before its bytes are
    // read back and moved behind the foreign ones.
    TQSFSHugeFile f(path, false, true, false, 20000);
    ASSERT_TRUE(f.Open(true, false));
    f.WriteBuffer("TVSFSSGN", 8);  // what a store begins with
    const std::vector<uint8_t> rest = Pattern(100);
    f.WriteBuffer(rest.data(), rest.size());
  }
  std::vector<uint8_t> bytes(5000, 'T');  // "T" everywhere: many false starts
  const std::vector<uint8_t> part = ReadWholeFile(path);
  bytes.insert(bytes.end(), part.begin(), part.end());
  WriteWholeFile(path, bytes);
  TQSFSHugeFile f(path, false, true, false, -1);
  ASSERT_TRUE(f.Open(false, false));
  EXPECT_EQ(f.HeaderOffset(), 5000);
  // Only the data counts: 8 signature bytes and 100 pattern bytes, without the 5000 foreign bytes
  // or the header.
  EXPECT_EQ(f.GetSize(), 108);
  char signature[8];
  f.ReadBuffer(signature, 8);
  EXPECT_EQ(std::string(signature, 8), "TVSFSSGN");
  // The first part holds 5000 data bytes fewer: a write up to its end stays
  // in it, one byte more starts the next part.
  const int64_t capacity = 20000 - kHeader - 5000;
  // Capacity is 20000 - 280 - 5000 = 14720, so "a" lands at position 14719 and brings the first
  // file to exactly 20000 bytes. The write starts well past the old end at 108.
  f.SetPosition(capacity - 1);
  f.WriteBuffer("a", 1);
  EXPECT_EQ(f.PartCount(), 1);
  f.WriteBuffer("b", 1);
  EXPECT_EQ(f.PartCount(), 2);
  f.Flush();
  EXPECT_EQ(ReadWholeFile(path).size(), 20000u);
  EXPECT_EQ(HeaderAt(path, 5000).NextPartName, "o.db1");
}

TEST(HugeFileTest, RenamingMovesEveryPart) {
  TTempDir dir;
  const std::vector<uint8_t> data = Pattern(2000, 3);
  {
    TQSFSHugeFile f(dir / "a.db", false, true, false, 1000);
    ASSERT_TRUE(f.Open(true, false));
    // 2000 bytes make three parts (720 + 720 + 560), so the rename has two links to rewrite as
    // well as three files to move.
    f.WriteBuffer(data.data(), data.size());
    f.Close();
    ASSERT_TRUE(f.RenameFile(dir / "b.db"));
  }
  for (const char* gone : {"a.db", "a.db1", "a.db2"}) EXPECT_FALSE(Exists(dir / gone)) << gone;
  EXPECT_EQ(HeaderAt(dir / "b.db").NextPartName, "b.db1");
  EXPECT_EQ(HeaderAt(dir / "b.db1").NextPartName, "b.db2");
  TQSFSHugeFile f(dir / "b.db", false, true, false, -1);
  ASSERT_TRUE(f.Open(false, false));
  std::vector<uint8_t> back(2000);
  f.ReadBuffer(back.data(), back.size());
  EXPECT_EQ(back, data);
  f.Close();
  // A rename never replaces an existing file.
  WriteWholeFile(dir / "c.db", {1, 2, 3});
  EXPECT_FALSE(f.RenameFile(dir / "c.db"));
  EXPECT_EQ(ReadWholeFile(dir / "c.db").size(), 3u);
}

// A chain of three parts whose second part header is then rewritten.
class CraftedPartNameTest : public ::testing::Test {
 protected:
  // Also called by the tests between cases: opening with the create flag rebuilds the chain of
  // 720, 720 and 60 data bytes, undoing the rewritten name and any deletions.
  void SetUp() override {
    TQSFSHugeFile f(path_, false, true, false, 1000);
    ASSERT_TRUE(f.Open(true, false));
    const std::vector<uint8_t> data = Pattern(1500);
    f.WriteBuffer(data.data(), data.size());
  }
  // Opens with and without force; returns the size opened with force.
  int64_t OpenForced() {
    TQSFSHugeFile strict(path_, false, true, false, -1);
    EXPECT_FALSE(strict.Open(false, false));
    TQSFSHugeFile f(path_, false, true, false, -1);
    EXPECT_TRUE(f.Open(false, true));
    return f.GetSize();
  }

  TTempDir dir_;
  // Must stay declared after dir_, because members are initialized in declaration order and this
  // initializer uses it.
  std::string path_ = dir_ / "s.db";
};

TEST_F(CraftedPartNameTest, NamesOutsideTheStoreAreNotFollowed) {
  std::filesystem::create_directory(dir_ / "sub");
  WriteWholeFile(dir_ / "victim", std::vector<uint8_t>(1000, 'v'));
  // This is a copy of the genuine third part, so only its place in a subfolder, not its content,
  // can be the reason for turning it down.
  WriteWholeFile(dir_ / "sub/s.db2", ReadWholeFile(path_ + "2"));
  for (std::string name : {"../victim", "victim", "sub/s.db2", "s.db2/", "s.dbx", "s.db-1",
                           "/etc/passwd", "s.db12345678901"}) {
    SetNextName(path_ + "1", name);
    // 1440 is 2 * 720: the part carrying the bad name still counts, and the chain ends after it.
    EXPECT_EQ(OpenForced(), 1440) << name;  // the parts before the bad name
    TQSFSHugeFile f(path_, false, true, false, -1);
    EXPECT_FALSE(f.DeleteAllPartFiles()) << name;
    EXPECT_TRUE(Exists(dir_ / "victim")) << name;
    EXPECT_TRUE(Exists(dir_ / "sub/s.db2")) << name;
    // Recreate the deleted parts for the next case.
    SetUp();
  }
}

TEST_F(CraftedPartNameTest, ACycleEndsTheChain) {
  // The second part points in turn to itself, to the first part, and to itself in other letter
  // case, so the comparison with parts already visited has to ignore case.
  for (std::string name : {"s.db1", "s.db", "S.DB1"}) {
    SetNextName(path_ + "1", name);
    EXPECT_EQ(OpenForced(), 1440) << name;
    TQSFSHugeFile f(path_, false, true, false, -1);
    EXPECT_FALSE(f.DeleteAllPartFiles()) << name;  // stops instead of looping
    SetUp();
  }
  // Renaming follows the same rule.
  SetNextName(path_ + "1", "s.db1");
  TQSFSHugeFile f(path_, false, true, false, -1);
  EXPECT_FALSE(f.RenameFile(dir_ / "t.db"));
}

TEST(HugeFileTest, InMemoryFilesLoadFromDiskAndKeepTheirParts) {
  TTempDir dir;
  const std::string path = dir / "m.db";
  const std::vector<uint8_t> data = Pattern(1500, 9);
  {
    TQSFSHugeFile f(path, false, true, false, 1000);
    ASSERT_TRUE(f.Open(true, false));
    f.WriteBuffer(data.data(), data.size());
  }
  // The fourth argument selects parts held in memory; opening without the create flag fills them
  // from the files on disk.
  TQSFSHugeFile m(path, false, true, true, -1);
  ASSERT_TRUE(m.Open(false, false));
  EXPECT_EQ(m.PartCount(), 3);
  m.SetPosition(1500);
  // Appends at the old end, 1500, giving 1504 bytes that only the in-memory parts hold.
  m.WriteBuffer("more", 4);
  m.Close();
  ASSERT_TRUE(m.Open(false, false));  // the parts live with the object
  EXPECT_EQ(m.GetSize(), 1504);
  EXPECT_EQ(ReadWholeFile(path + "2").size(), 340u);  // never written back
  TQSFSMemoryFile part("x", false, false);
  EXPECT_THROW(part.Open(false), Exception);
}

TEST(HugeFileTest, FailedPartCreationLeavesNoStrayFile) {
  TTempDir dir;
  const std::string path = dir / "f.db";
  auto injector = std::make_shared<faults::TFaultInjector>();
  TQSFSHugeFile f(path, false, true, false, 1000, injector->Factory());
  ASSERT_TRUE(f.Open(true, false));
  const std::vector<uint8_t> data = Pattern(1000);
  f.WriteBuffer(data.data(), 720);  // the first part is full
  // The budget is counted from the writes already done, so exactly one more succeeds and the next
  // one fails, with the new part half made.
  injector->writes_allowed = injector->writes_done + 1;  // the new part's header only
  // The failure shows as a count of 0 rather than an exception, and the chain must be as before:
  // one part, no second file, no link to it.
  EXPECT_EQ(f.Write(data.data(), 10), 0);
  EXPECT_EQ(f.PartCount(), 1);
  EXPECT_FALSE(Exists(path + "1"));
  EXPECT_EQ(HeaderAt(path).NextPartName, "");
}

}  // namespace
}  // namespace vl
