// A table opens without reading its BLOB directory: each kind of first use
// loads it (and gets the result it would have had from a directory read at
// open), a damaged one is refused at that use and nothing of it is written,
// and a table closed without ever using it leaves its .bif and .bdf files
// as they were.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/blob_file_order.h"
#include "engine/tests/table_fixture.h"
#include "platform/stream.h"

namespace vl {
namespace {

using testing::TableFixture;
using testing::TableOptions;
using testing::FirstUseMessage;

enum Field { kMemo, kNumber };

void MemoFields(TFieldDefs& d) {
  d.Add("Memo", ftMemo);
  d.Add("Number", ftInteger);
}

const char* const kFiles[] = {"T.dat", "T.idx", "T.bif", "T.bdf"};

class BLOBDirectoryFirstUseTest : public TableFixture {
 protected:
  // Three records; the memos of records 1 and 2 are "second" and "third".
  void MakeTable(const TableOptions& options = {}) {
    Create("T", MemoFields, options);
    TQuorDataManager* m = Open("T");
    ASSERT_NE(m, nullptr) << status_;
    for (uint32_t id = 1; id <= 3; ++id) AddRecord(*m, id);
    Write(*m, 1, "second");
    Write(*m, 2, "third");
    Close(m);
    for (const char* file : kFiles) saved_[file] = host_.Bytes(file);
  }
  void RestoreFiles() {
    for (const auto& [file, bytes] : saved_) host_.Bytes(file) = bytes;
  }
  void AddRecord(TQuorDataManager& m, uint32_t id) {
    m.AddRecord(NewRecord(m, id).data(), -1);
    m.tvAddBLOBRecord();
  }
  static void Write(TQuorDataManager& m, int32_t rec_no, const std::string& text) {
    TMemoryStream stream;
    stream.WriteText(text);
    m.WriteBLOBValue(&stream, kMemo, rec_no);
  }
  static std::string Read(TQuorDataManager& m, int32_t rec_no) {
    TMemoryStream stream;
    m.ReadBLOBValue(&stream, kMemo, rec_no);
    return {reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Length())};
  }
  // Every record's memo, read from a fresh open.
  std::vector<std::string> StoredMemos() {
    TQuorDataManager* m = Open("T");
    EXPECT_NE(m, nullptr) << status_;
    if (m == nullptr) return {};
    std::vector<std::string> memos;
    for (int32_t r = 0; r < m->RecordCount(); ++r) memos.push_back(Read(*m, r));
    Close(m);
    return memos;
  }

  std::map<std::string, std::vector<uint8_t>> saved_;
};

struct FirstUse {
  const char* what;
  std::function<void(TQuorDataManager&)> use;
};

// The uses of the directory that come before any other: reading, writing
// and deleting a value, adding and deleting a record, asking for it.
std::vector<FirstUse> FirstUses() {
  return {
      {"read a value", [](TQuorDataManager& m) {
         TMemoryStream stream;
         m.ReadBLOBValue(&stream, kMemo, 1);
       }},
      {"write a value", [](TQuorDataManager& m) {
         TMemoryStream stream;
         stream.WriteText("new");
         m.WriteBLOBValue(&stream, kMemo, 0);
       }},
      {"read values in file order", [](TQuorDataManager& m) {
         // Keeps the values it is given; raises the first failure.
         struct Visitor : TBLOBValueVisitor {
           std::exception_ptr error;
           bool Value(size_t i, std::span<const uint8_t> plain) override {
             const char* const stored[] = {"third", "", "second"};
             EXPECT_EQ(std::string(plain.begin(), plain.end()), stored[i]) << "value " << i;
             return true;
           }
           bool Failed(size_t, std::exception_ptr e) override {
             if (!error) error = e;
             return true;
           }
         } visitor;
         const int32_t rec_nos[] = {2, 0, 1};
         m.ReadBLOBValuesInFileOrder(kMemo, rec_nos, visitor);
         if (visitor.error) std::rethrow_exception(visitor.error);
       }},
      {"delete a value", [](TQuorDataManager& m) { m.DeleteBLOBValue(kMemo, 1); }},
      {"add a record", [](TQuorDataManager& m) {
         std::vector<uint8_t> record(static_cast<size_t>(m.Layout().RecordSize()), 0);
         m.Layout().SetRecordId(record.data(), 9);
         for (int32_t i = 0; i < m.Layout().FieldCount(); ++i) {
           m.Layout().SetNull(record.data(), i, true);
         }
         m.AddRecord(record.data(), -1);
         m.tvAddBLOBRecord();
       }},
      {"delete a record", [](TQuorDataManager& m) {
         m.tvDeleteRecord(-1, 0);
         m.DeleteBLOBRecord(0);
       }},
      {"ask for the directory", [](TQuorDataManager& m) { m.BLOBs().RecordCount(); }},
  };
}

TEST_F(BLOBDirectoryFirstUseTest, EachFirstUseLoadsTheDirectory) {
  MakeTable();
  const std::map<std::string, std::vector<std::string>> expected = {
      {"read a value", {"", "second", "third"}},
      {"read values in file order", {"", "second", "third"}},
      {"write a value", {"new", "second", "third"}},
      {"delete a value", {"", "", "third"}},
      {"add a record", {"", "second", "third", ""}},
      {"delete a record", {"third", "second"}},  // the last record moves in
      {"ask for the directory", {"", "second", "third"}},
  };
  for (const FirstUse& c : FirstUses()) {
    RestoreFiles();
    TQuorDataManager* m = Open("T");
    ASSERT_NE(m, nullptr) << c.what << ": status " << status_;
    EXPECT_FALSE(m->BLOBsLoaded()) << c.what;
    c.use(*m);
    EXPECT_TRUE(m->BLOBsLoaded()) << c.what;
    EXPECT_EQ(m->BLOBs().RecordCount(), m->RecordCount()) << c.what;
    Close(m);
    EXPECT_EQ(StoredMemos(), expected.at(c.what)) << c.what;
  }
}

TEST_F(BLOBDirectoryFirstUseTest, DamagedDirectoryIsRefusedAtEachFirstUseAndNothingChanges) {
  MakeTable();
  std::vector<uint8_t> damaged = saved_["T.bif"];
  damaged[damaged.size() / 2 + 2] ^= 0x55;
  for (const FirstUse& c : FirstUses()) {
    RestoreFiles();
    host_.Bytes("T.bif") = damaged;
    TQuorDataManager* m = Open("T");
    ASSERT_NE(m, nullptr) << c.what << ": status " << status_;
    try {
      c.use(*m);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Exception& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(FirstUseMessage("T"))) << c.what << e.what();
    }
    // Refused before anything changed: the record count too.
    EXPECT_EQ(m->RecordCount(), 3) << c.what;
    Close(m);
    for (const char* file : kFiles) {
      const std::vector<uint8_t> expected = std::string(file) == "T.bif" ? damaged : saved_[file];
      EXPECT_EQ(host_.Bytes(file), expected) << c.what << ": " << file;
    }
  }
  // The refusal at first use is the one the dataset gives for an open that
  // reads the directory at once.
  ExpectBLOBsRefusedAtFirstUse("T", kMemo, "a read");
}

TEST_F(BLOBDirectoryFirstUseTest, ClosingWithoutUsingTheDirectoryWritesNothingOfIt) {
  MakeTable();
  TQuorDataManager* m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  // A change of a record that holds no BLOB, flushed and closed.
  std::vector<uint8_t> record(m->GetRecord(0), m->GetRecord(0) + m->RecordSize());
  Set<int32_t>(*m, record, kNumber, 77);
  m->UpdateRecord(record.data(), -1, 0);
  m->FlushBuffers();
  EXPECT_FALSE(m->BLOBsLoaded());
  Close(m);
  EXPECT_EQ(host_.Bytes("T.bif"), saved_["T.bif"]);
  EXPECT_EQ(host_.Bytes("T.bdf"), saved_["T.bdf"]);
  EXPECT_NE(host_.Bytes("T.dat"), saved_["T.dat"]);
  EXPECT_EQ(StoredMemos(), (std::vector<std::string>{"", "second", "third"}));
}

// The write log learns the stored block size when the directory loads: a
// table made with 1024-byte blocks, opened by a manager set to 512, keeps
// each value in its own blocks.
TEST_F(BLOBDirectoryFirstUseTest, BlocksOfTheStoredSizeAreWrittenAfterALateLoad) {
  TableOptions options;
  options.block_size = 1024;
  MakeTable(options);
  const std::string long_text(1500, 'x');
  TQuorDataManager* m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  Write(*m, 0, long_text);
  Write(*m, 1, std::string(1500, 'y'));
  EXPECT_EQ(m->BLOBs().Header().BlockSize, 1024);
  EXPECT_EQ(Read(*m, 0), long_text);
  Close(m);
  EXPECT_EQ(StoredMemos(), (std::vector<std::string>{long_text, std::string(1500, 'y'), "third"}));
}

// A directory that counts fewer records than the table (a crash between
// their writes) gets empty rows for the others when it loads, as it did
// when it was read at open, and keeps them.
TEST_F(BLOBDirectoryFirstUseTest, ALateLoadEvensTheRecordCounts) {
  MakeTable();
  TQuorDataManager* m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  AddRecord(*m, 4);
  Write(*m, 3, "fourth");
  Close(m);
  host_.Bytes("T.bif") = saved_["T.bif"];  // counts three records
  m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  EXPECT_EQ(Read(*m, 3), "");
  EXPECT_EQ(Read(*m, 2), "third");
  Close(m);
  m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  EXPECT_EQ(m->BLOBs().RecordCount(), 4);
  Close(m);
}

}  // namespace
}  // namespace vl
