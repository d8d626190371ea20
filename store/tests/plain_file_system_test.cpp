// Behaviour every plain file system shares, run over the folder, temporary,
// memory and single-file stores alike.
#include "store/plain_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "store/disk_plain_file_system.h"
#include "store/memory_plain_file_system.h"
#include "store/qsfs_plain_file_system.h"
#include "store/temporary_plain_file_system.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

// Runs one set of checks over four kinds of store, so that callers can swap one for another. Each
// StoreKind pairs a label with a factory, and the suite instantiation at the end supplies the
// list. For each pairing of test and kind, gtest builds a new fixture, which makes its own folder
// and store. Tests get their file pointers from the store and hand them back through CloseFile or
// leave them open, but never delete them.
struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<TAbstractPlainFileSystem>(const std::string& folder)> make;
};

// gtest uses this to print the parameter in failure messages; without it the struct would be shown
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const StoreKind& kind) { return out << kind.name; }

class PlainFileSystemTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  PlainFileSystemTest() : store_(GetParam().make(dir_.Path())) {}

  // Returns the file still open, with its position just past the last byte written. Tests that
  // need a closed file pass the result straight to CloseFile.
  TAbstractFile* Create(const std::string& name, const std::vector<uint8_t>& bytes) {
    TAbstractFile* file = store_->OpenFile(name, true, false, false);
    file->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return file;
  }
  // Rewinds first, so the result does not depend on where the caller left the position. The
  // position ends up at the end of the file.
  static std::vector<uint8_t> ReadAll(TAbstractFile& file) {
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
    file.SetPosition(0);
    file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
  }
  // Counts upwards from first and wraps after 255, so a byte tells its offset modulo 256: with
  // first 0, offset 90 holds 90.
  static std::vector<uint8_t> Bytes(size_t count, uint8_t first = 0) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
  }

  // Declared before store_ because the factory needs its path, and because members are destroyed
  // in reverse, so the store goes before its folder.
  faults::TTempDir dir_;
  std::unique_ptr<TAbstractPlainFileSystem> store_;
};

TEST_P(PlainFileSystemTest, WritesReadsSeeksAndSizesAFile) {
  TAbstractFile* file = Create("t.dat", Bytes(100));
  EXPECT_EQ(file->GetSize(), 100);
  EXPECT_EQ(file->GetPosition(), 100);
  // 100 - 10 = 90, which leaves bytes 90 to 99: the read of 20 below gets 10 of them, the first
  // being 90.
  EXPECT_EQ(file->Seek(-10, TAbstractFile::soEnd), 90);
  uint8_t got[20] = {};
  EXPECT_EQ(file->Read(got, 20), 10) << "a read is short at the end";
  EXPECT_EQ(got[0], 90);
  EXPECT_THROW(file->ReadBuffer(got, 1), Exception);
  EXPECT_THROW(file->Seek(-1, TAbstractFile::soBeginning), Exception);

  file->SetPosition(40);
  EXPECT_EQ(file->Write(got, 0), 0);
  EXPECT_EQ(file->GetSize(), 40) << "writing nothing ends the file at the position";
  // Growing from 40 to 60 must fill the gap with zeros, not with the old bytes 40 to 59.
  file->SetSize(60);
  EXPECT_EQ(ReadAll(*file), [&] {
    auto bytes = Bytes(40);
    bytes.resize(60);
    return bytes;
  }());
  // Caught by hand, since EXPECT_THROW would check the type but not the message.
  try {
    file->SetPosition(60);
    file->ReadBuffer(got, 1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TAbstractFile.ReadBuffer - Stream read error");
  }
}

TEST_P(PlainFileSystemTest, CopyFromWithCountZeroCopiesTheWholeSourceInPieces) {
  const auto source_bytes = Bytes(150000, 7);  // more than two 61440-byte pieces
  TAbstractFile* source = Create("source.dat", source_bytes);
  // A count of zero must ignore this position: the copy returns 150000, not 150000 - 1234 =
  // 148766.
  source->SetPosition(1234);
  TAbstractFile* target = store_->OpenFile("target.dat", true, false, false);
  EXPECT_EQ(target->CopyFrom(*source, 0), 150000);
  EXPECT_EQ(ReadAll(*target), source_bytes);

  // A count other than zero copies from the current position instead, here bytes 100 to 104.
  source->SetPosition(100);
  target->SetSize(0);
  EXPECT_EQ(target->CopyFrom(*source, 5), 5);
  EXPECT_EQ(ReadAll(*target), std::vector<uint8_t>(source_bytes.begin() + 100,
                                                   source_bytes.begin() + 105));
}

TEST_P(PlainFileSystemTest, FindsOpenFilesIgnoringCase) {
  TAbstractFile* file = Create("Customers.dat", Bytes(3));
  EXPECT_EQ(store_->FindOpenedFile("CUSTOMERS.DAT"), file);
  EXPECT_EQ(store_->FindOpenedFile("orders.dat"), nullptr);
  EXPECT_EQ(file->FileSystem(), store_.get());
  ASSERT_EQ(store_->OpenFiles().size(), 1u);
}

TEST_P(PlainFileSystemTest, ListsFilesOfAnExtensionWithoutIt) {
  for (const char* name : {"customers.dat", "Orders.DAT", "notes.txt", "a.b.dat", "plain"}) {
    store_->CloseFile(Create(name, Bytes(1)));
  }
  // The stale entry shows that the list is replaced, not appended to.
  std::vector<std::string> list = {"stale"};
  store_->GetFileNames(".dat", list);
  // Stores may list in different orders. Sorting by byte value puts the capital O before the small
  // letters.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"Orders", "a.b", "customers"}));
}

TEST_P(PlainFileSystemTest, RenamedFileKeepsItsContentUnderTheNewName) {
  store_->CloseFile(Create("old.dat", Bytes(10, 3)));
  ASSERT_TRUE(store_->RenameFile("old.dat", "new.dat"));
  EXPECT_FALSE(store_->FileExists("old.dat"));
  EXPECT_TRUE(store_->FileExists("new.dat"));
  EXPECT_FALSE(store_->RenameFile("old.dat", "other.dat"));
  TAbstractFile* file = store_->OpenFile("new.dat", false, false, false);
  EXPECT_EQ(file->GetPosition(), 0);
  EXPECT_EQ(ReadAll(*file), Bytes(10, 3));
}

TEST_P(PlainFileSystemTest, RenameNeverReplacesAnotherFile) {
  store_->CloseFile(Create("a.dat", Bytes(4, 1)));
  store_->CloseFile(Create("b.dat", Bytes(4, 2)));
  EXPECT_FALSE(store_->RenameFile("a.dat", "b.dat"));
  // Both files are read back, as a refused rename must leave source and target alike untouched.
  EXPECT_EQ(ReadAll(*store_->OpenFile("b.dat", false, false, false)), Bytes(4, 2));
  EXPECT_EQ(ReadAll(*store_->OpenFile("a.dat", false, false, false)), Bytes(4, 1));
}

TEST_P(PlainFileSystemTest, DeletedFileIsGone) {
  store_->CloseFile(Create("gone.dat", Bytes(5)));
  EXPECT_TRUE(store_->FileExists("gone.dat"));
  EXPECT_TRUE(store_->DeleteFile("gone.dat"));
  EXPECT_FALSE(store_->FileExists("gone.dat"));
  EXPECT_FALSE(store_->DeleteFile("gone.dat"));
  EXPECT_THROW(store_->OpenFile("gone.dat", false, false, false), Exception);
  EXPECT_FALSE(store_->FileExists("never.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    AllStores, PlainFileSystemTest,
    ::testing::Values(
        StoreKind{"Folder",
                  [](const std::string& folder) {
                    return std::make_unique<TDiskPlainFileSystem>(folder);
                  }},
        StoreKind{"Temporary",
                  [](const std::string& folder) {
                    return std::make_unique<TTemporaryPlainFileSystem>(folder);
                  }},
        StoreKind{"Memory",
                  [](const std::string&) {
                    // Needs no folder, so the path passed to the factory is ignored.
                    return std::make_unique<TMemoryPlainFileSystem>("memory");
                  }},
        StoreKind{"EncryptedSingleFile",
                  [](const std::string& folder) {
                    return std::make_unique<TQSFSPlainFileSystem>(
                        folder + "/user.vltlgr", "secret", fsmSingleFile, dfmCompact, false,
                        false, true);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vl
