// Reading BLOB values in the order they are stored: each asked record gets
// exactly what ReadBLOBValue gives it, or its error, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/blob_file_order.h"
#include "engine/tests/table_fixture.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace vl {
namespace {

using testing::TableFixture;
using testing::TableOptions;

enum Field { kMemo, kNumber, kBlob };

void Fields(TFieldDefs& d) {
  d.Add("Memo", ftMemo);
  d.Add("Number", ftInteger);
  d.Add("Blob", ftBlob);
}

using Bytes = std::vector<uint8_t>;

// What a read hands over, by index in the list asked, and the offsets (of
// each value's first block) in the order the values came.
struct Recorder final : TBLOBValueVisitor {
  std::map<size_t, Bytes> values;
  std::map<size_t, std::string> errors;
  std::vector<size_t> order;
  std::vector<bool> unwanted;
  size_t stop_after = SIZE_MAX;

  bool Wanted(size_t index) override { return index >= unwanted.size() || !unwanted[index]; }
  bool Value(size_t index, std::span<const uint8_t> plain) override {
    EXPECT_TRUE(values.emplace(index, Bytes(plain.begin(), plain.end())).second) << index;
    EXPECT_FALSE(errors.contains(index)) << index;
    order.push_back(index);
    return order.size() < stop_after;
  }
  bool Failed(size_t index, std::exception_ptr error) override {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      EXPECT_TRUE(errors.emplace(index, e.what()).second) << index;
    }
    EXPECT_FALSE(values.contains(index)) << index;
    order.push_back(index);
    return order.size() < stop_after;
  }
};

class BLOBFileOrderTest : public TableFixture {
 protected:
  TQuorDataManager* OpenTable(const std::string& password) {
    TQuorDataManager* m = Open("T", password);
    EXPECT_NE(m, nullptr) << status_;
    return m;
  }
  void AddRecords(TQuorDataManager& m, int n) {
    for (int i = 0; i < n; ++i) {
      m.AddRecord(NewRecord(m, ++last_id_).data(), -1);
      m.tvAddBLOBRecord();
    }
  }
  static void Write(TQuorDataManager& m, int32_t field, int32_t rec_no, const Bytes& value) {
    TMemoryStream stream;
    if (!value.empty()) stream.WriteBuffer(value.data(), value.size());
    m.WriteBLOBValue(&stream, field, rec_no);
  }
  // ReadBLOBValue's result: the bytes, or the error's text.
  static std::pair<Bytes, std::string> ReadOne(TQuorDataManager& m, int32_t field, int32_t rec_no) {
    TMemoryStream stream;
    try {
      m.ReadBLOBValue(&stream, field, rec_no);
    } catch (const std::exception& e) {
      return {{}, e.what()};
    }
    return {Bytes(stream.Memory(), stream.Memory() + stream.Length()), {}};
  }
  // Every record asked gets ReadBLOBValue's result, once.
  static void ExpectAsReadOneByOne(TQuorDataManager& m, int32_t field,
                                   const std::vector<int32_t>& rec_nos, const Recorder& got) {
    ASSERT_EQ(got.order.size(), rec_nos.size());
    for (size_t i = 0; i < rec_nos.size(); ++i) {
      SCOPED_TRACE(i);
      const auto [bytes, error] = ReadOne(m, field, rec_nos[i]);
      if (error.empty()) {
        ASSERT_TRUE(got.values.contains(i));
        EXPECT_EQ(got.values.at(i), bytes);
      } else {
        ASSERT_TRUE(got.errors.contains(i));
        EXPECT_EQ(got.errors.at(i), error);
      }
    }
  }
  int64_t FirstBlockOffset(TQuorDataManager& m, int32_t field_j, int32_t rec_no) {
    TBLOBDirectory& blobs = m.BLOBs();
    const int32_t row = blobs.RowOf(rec_no, field_j);
    if (blobs.Parts(row).empty()) return -1;
    return int64_t{blobs.Parts(row)[0].FirstBlock} * blobs.Header().BlockSize;
  }

  uint32_t last_id_ = 0;
};

struct StorageCase {
  const char* name;
  uint8_t compression;
  const char* password;
};

class BLOBFileOrderValuesTest : public BLOBFileOrderTest,
                                public ::testing::WithParamInterface<StorageCase> {};

// Values written out of record order (so that the file's order is not the
// records'), of every shape: never written, emptied, tiny, several blocks,
// one split over two runs by the free list; read while their blocks are
// still in the write log and again after a reopen, in a shuffled list with
// repeats and with some records not wanted.
TEST_P(BLOBFileOrderValuesTest, EachValueIsWhatReadBLOBValueGives) {
  const StorageCase& c = GetParam();
  Create("T", Fields, TableOptions{}.Password(c.password).Compression(c.compression));
  TQuorDataManager* m = OpenTable(c.password);
  ASSERT_NE(m, nullptr);
  constexpr int kRecords = 40;
  AddRecords(*m, kRecords);
  std::mt19937 random(7);
  std::vector<int32_t> order(kRecords);
  for (int32_t r = 0; r < kRecords; ++r) order[static_cast<size_t>(r)] = r;
  std::shuffle(order.begin(), order.end(), random);
  for (int32_t r : order) {
    if (r % 7 == 0) continue;  // never written
    Bytes value;
    const size_t size = r % 5 == 0 ? 3000 + static_cast<size_t>(r) * 17 : 20 + static_cast<size_t>(r);
    for (size_t i = 0; i < size; ++i) value.push_back(static_cast<uint8_t>('a' + (i * 7 + r) % 26));
    Write(*m, kMemo, r, value);
    Write(*m, kBlob, r, Bytes(static_cast<size_t>(r) + 1, static_cast<uint8_t>(r)));
  }
  // Emptied: its blocks go to the free list; a larger value takes them and
  // a run at the end of the file.
  Write(*m, kMemo, 3, {});
  Write(*m, kBlob, 5, Bytes(4 * 512, 'f'));
  Write(*m, kBlob, 5, {});
  Bytes noise(9 * 512);  // bytes that do not compress
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  Write(*m, kMemo, 11, noise);
  ASSERT_GE(m->BLOBs().Parts(m->BLOBs().RowOf(11, 0)).size(), 2u);

  std::vector<int32_t> asked(order.begin(), order.end());
  asked.insert(asked.end(), {11, 2, 2, 0});
  for (const bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "reopened" : "blocks in the log");
    if (reopen) {
      Close(m);
      m = OpenTable(c.password);
      ASSERT_NE(m, nullptr);
    }
    for (const int32_t field : {kMemo, kBlob}) {
      SCOPED_TRACE(field);
      Recorder got;
      m->ReadBLOBValuesInFileOrder(field, asked, got);
      ExpectAsReadOneByOne(*m, field, asked, got);
      // The values of one run came in the order of their blocks.
      const int32_t j = field == kMemo ? 0 : 1;
      int64_t last = -1;
      for (size_t i : got.order) {
        const int32_t row = m->BLOBs().RowOf(asked[i], j);
        if (m->BLOBs().Parts(row).size() != 1) continue;
        const int64_t offset = FirstBlockOffset(*m, j, asked[i]);
        EXPECT_GE(offset, last) << "index " << i;
        last = std::max(last, offset);
      }
    }
  }
  // Records not wanted are not read; the rest are.
  Recorder some;
  some.unwanted.assign(asked.size(), false);
  for (size_t i = 0; i < asked.size(); i += 3) some.unwanted[i] = true;
  m->ReadBLOBValuesInFileOrder(kMemo, asked, some);
  for (size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(some.values.contains(i), !some.unwanted[i]) << i;
  }
  EXPECT_THROW(m->ReadBLOBValuesInFileOrder(kNumber, asked, some), Exception);
  Close(m);
}

INSTANTIATE_TEST_SUITE_P(Storage, BLOBFileOrderValuesTest,
                         ::testing::Values(StorageCase{"Plain", 0, ""},
                                           StorageCase{"Compressed", 1, ""},
                                           StorageCase{"EncryptedCompressed", 1, "pw"},
                                           StorageCase{"Encrypted", 0, "pw"}),
                         [](const auto& info) { return info.param.name; });

// A damaged value fails alone, with ReadBLOBValue's error, while the values
// read with it in one span are still read.
TEST_F(BLOBFileOrderTest, AValueThatCannotBeReadFailsAloneWithItsOwnError) {
  for (const char* password : {"", "pw"}) {
    SCOPED_TRACE(password);
    host_.DeleteTableFile("T.dat", 0);
    Create("T", Fields, TableOptions{}.Password(password).Compression(1));
    TQuorDataManager* m = OpenTable(password);
    ASSERT_NE(m, nullptr);
    AddRecords(*m, 6);
    for (int32_t r = 0; r < 6; ++r) Write(*m, kMemo, r, Bytes(100 + static_cast<size_t>(r), 'a' + r));
    Close(m);
    m = OpenTable(password);
    ASSERT_NE(m, nullptr);
    const int64_t damaged = FirstBlockOffset(*m, 0, 2);
    const int64_t also = FirstBlockOffset(*m, 0, 5);
    Close(m);
    host_.Bytes("T.bdf")[static_cast<size_t>(damaged) + 3] ^= 0x20;
    host_.Bytes("T.bdf")[static_cast<size_t>(also)] ^= 0x01;
    m = OpenTable(password);
    ASSERT_NE(m, nullptr);
    const std::vector<int32_t> asked{5, 4, 3, 2, 1, 0};
    Recorder got;
    m->ReadBLOBValuesInFileOrder(kMemo, asked, got);
    ExpectAsReadOneByOne(*m, kMemo, asked, got);
    EXPECT_EQ(got.errors.size(), 2u);
    EXPECT_TRUE(got.errors.contains(0));  // record 5
    EXPECT_TRUE(got.errors.contains(3));  // record 2
    Close(m);
  }
}

TEST_F(BLOBFileOrderTest, AVisitorReturningFalseEndsTheRead) {
  Create("T", Fields);
  TQuorDataManager* m = OpenTable("");
  ASSERT_NE(m, nullptr);
  AddRecords(*m, 5);
  for (int32_t r = 0; r < 5; ++r) Write(*m, kMemo, r, Bytes(10, 'a'));
  Recorder got;
  got.stop_after = 2;
  const std::vector<int32_t> asked{0, 1, 2, 3, 4};
  m->ReadBLOBValuesInFileOrder(kMemo, asked, got);
  EXPECT_EQ(got.order.size(), 2u);
  Close(m);
}

}  // namespace
}  // namespace vl
