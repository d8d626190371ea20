#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "base/compression.h"
#include "crypto/crc32.h"
#include "engine/blob_deflater.h"
#include "engine/blob_directory.h"
#include "engine/blob_value.h"
#include "engine/packed_image.h"
#include "engine/tests/table_fixture.h"
#include "platform/stream.h"

namespace vl {
namespace {

using testing::TableFixture;
using testing::TableOptions;

enum Field { kMemo, kNumber, kPicture, kBlob };

void BlobFields(TFieldDefs& d) {
  d.Add("Memo", ftMemo);
  d.Add("Number", ftInteger);
  d.Add("Picture", ftGraphic);
  d.Add("Blob", ftBlob);
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

class BLOBStorageTest : public TableFixture {
 protected:
  TQuorDataManager* OpenWithRecords(int n, const std::string& password = {}) {
    TQuorDataManager* m = Open("T", password);
    EXPECT_NE(m, nullptr) << status_;
    if (m == nullptr) return nullptr;
    for (int i = 0; i < n; ++i) AddRecord(*m);
    return m;
  }
  void AddRecord(TQuorDataManager& m) {
    m.AddRecord(NewRecord(m, ++last_id_).data(), -1);
    m.tvAddBLOBRecord();
  }
  void Write(TQuorDataManager& m, int32_t field, int32_t rec_no, const std::vector<uint8_t>& value) {
    TMemoryStream stream;
    if (!value.empty()) stream.WriteBuffer(value.data(), value.size());
    m.WriteBLOBValue(&stream, field, rec_no);
  }
  std::vector<uint8_t> Read(TQuorDataManager& m, int32_t field, int32_t rec_no) {
    TMemoryStream stream;
    m.ReadBLOBValue(&stream, field, rec_no);
    return {stream.Memory(), stream.Memory() + stream.Length()};
  }
  // The .bif image, to change it and write it back.
  std::vector<uint8_t> BifImage() {
    const auto& raw = host_.Bytes("T.bif");
    std::vector<uint8_t> image;
    EXPECT_TRUE(tvDecompressBuffer(raw.data() + 4, raw.size() - 4, image,
                                   stored::Get<int32_t>(raw.data(), 0), kCompressionFastest));
    return image;
  }
  void SetBifImage(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> packed;
    ASSERT_TRUE(tvCompressBuffer(image.data(), image.size(), packed, kCompressionFastest));
    auto& raw = host_.Bytes("T.bif");
    raw.assign(4, 0);
    stored::Put<int32_t>(raw.data(), 0, static_cast<int32_t>(image.size()));
    raw.insert(raw.end(), packed.begin(), packed.end());
  }

  uint32_t last_id_ = 0;
};

struct StorageCase {
  const char* name;
  uint8_t compression;
  const char* password;
};

class BLOBRoundTripTest : public BLOBStorageTest,
                          public ::testing::WithParamInterface<StorageCase> {};

TEST_P(BLOBRoundTripTest, ValuesSurviveChangesAndReopen) {
  const StorageCase& c = GetParam();
  Create("T", BlobFields, TableOptions{}.Password(c.password).Compression(c.compression));
  TQuorDataManager* m = OpenWithRecords(12, c.password);
  ASSERT_NE(m, nullptr);
  std::mt19937 random(3);
  std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> model;
  const size_t sizes[] = {1, 511, 512, 513, 5000, 70000};
  for (int step = 0; step < 60; ++step) {
    const int32_t field = (std::array<int32_t, 3>{kMemo, kPicture, kBlob})[random() % 3];
    const int32_t rec = static_cast<int32_t>(random() % m->RecordCount());
    std::vector<uint8_t> value(sizes[random() % 6]);
    // Text-like bytes, so that compression has something to do.
    for (auto& b : value) b = static_cast<uint8_t>('a' + random() % 4);
    if (step % 7 == 0) value.clear();
    Write(*m, field, rec, value);
    model[{field, rec}] = value;
    if (step % 15 == 14) {
      // Delete a record the way a dataset does: both halves, same slot.
      const int32_t gone = static_cast<int32_t>(random() % m->RecordCount());
      const int32_t last = m->RecordCount() - 1;
      m->tvDeleteRecord(-1, gone);
      m->DeleteBLOBRecord(gone);
      for (int32_t f : {kMemo, kPicture, kBlob}) {
        model[{f, gone}] = model[{f, last}];
        model.erase({f, last});
      }
    }
  }
  for (const auto& [key, value] : model) {
    EXPECT_EQ(Read(*m, key.first, key.second), value) << key.first << "/" << key.second;
  }
  Close(m);
  m = Open("T", c.password);
  ASSERT_NE(m, nullptr) << status_;
  for (const auto& [key, value] : model) {
    EXPECT_EQ(Read(*m, key.first, key.second), value) << key.first << "/" << key.second;
  }
  Close(m);
}

INSTANTIATE_TEST_SUITE_P(Storage, BLOBRoundTripTest,
                         ::testing::Values(StorageCase{"plain", 0, ""},
                                           StorageCase{"zlib", 1, ""},
                                           StorageCase{"plain_encrypted", 0, "pw"},
                                           StorageCase{"zlib_encrypted", 1, "pw"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading a value flushes the log, and the flush rewrites the directory in
// record order: a read must still find the row of its own record when a
// delete has moved rows and values are waiting in the log.
TEST_F(BLOBStorageTest, ReadsBetweenDeletesAppendsAndUpdatesFindTheirOwnRecord) {
  for (const char* password : {"", "pw"}) {
    SCOPED_TRACE(*password ? "encrypted" : "plain");
    host_.DeleteTableFile("T.dat", 0);
    Create("T", BlobFields, TableOptions{}.Password(password));
    TQuorDataManager* m = OpenWithRecords(5, password);
    ASSERT_NE(m, nullptr);
    std::vector<std::string> memo;  // by physical record number
    for (int r = 0; r < 5; ++r) {
      memo.push_back("memo of record " + std::to_string(r));
      Write(*m, kMemo, r, Bytes(memo.back()));
    }
    auto remove = [&](int32_t rec_no) {
      m->tvDeleteRecord(-1, rec_no);
      m->DeleteBLOBRecord(rec_no);
      memo[static_cast<size_t>(rec_no)] = memo.back();
      memo.pop_back();
    };
    auto expect_all = [&](const char* when) {
      for (int32_t r = 0; r < m->RecordCount(); ++r) {
        EXPECT_EQ(Read(*m, kMemo, r), Bytes(memo[static_cast<size_t>(r)])) << when << ", " << r;
      }
    };

    remove(0);  // record 4 moves into slot 0
    EXPECT_EQ(Read(*m, kMemo, 0), Bytes(memo[0]));
    remove(1);
    AddRecord(*m);  // an append between the delete and the read
    memo.push_back("appended");
    Write(*m, kMemo, m->RecordCount() - 1, Bytes(memo.back()));
    EXPECT_EQ(Read(*m, kMemo, 1), Bytes(memo[1]));
    expect_all("after the append");

    remove(0);
    memo[1] = "updated after a delete";
    Write(*m, kMemo, 1, Bytes(memo[1]));  // an update between the delete and the read
    EXPECT_EQ(Read(*m, kMemo, 1), Bytes(memo[1]));
    expect_all("after the update");
    Close(m);
    m = Open("T", password);
    ASSERT_NE(m, nullptr);
    expect_all("after reopening");
    Close(m);
  }
}

TEST_F(BLOBStorageTest, BlocksComeFromTheFreeListLastEntryFirst) {
  Create("T", BlobFields);
  TQuorDataManager* m = OpenWithRecords(3);
  TBLOBDirectory& blobs = m->BLOBs();
  Write(*m, kMemo, 0, std::vector<uint8_t>(1000, 'x'));
  const int32_t row0 = blobs.RowOf(0, 0);
  EXPECT_EQ(blobs.Row(row0).StoredSize, 1000);
  EXPECT_EQ(blobs.Row(row0).PlainSize, 1000);
  EXPECT_EQ(blobs.Parts(row0), (std::vector<TBLOBPart>{{0, 2}}));

  Write(*m, kBlob, 1, std::vector<uint8_t>(5 * 512, 'y'));  // blocks 2..6
  Write(*m, kBlob, 1, {});                                  // freed
  ASSERT_EQ(blobs.FreeParts().Count(), 1);
  EXPECT_EQ(blobs.FreeParts()[0], (TBLOBPart{2, 5}));
  Write(*m, kMemo, 2, std::vector<uint8_t>(700, 'z'));
  EXPECT_EQ(blobs.Parts(blobs.RowOf(2, 0)), (std::vector<TBLOBPart>{{2, 2}}));
  EXPECT_EQ(blobs.FreeParts()[0], (TBLOBPart{4, 3}));

  // Replacing keeps the old blocks out of the free list: the old value
  // stays intact on disk until the directory naming the new one is written.
  Write(*m, kMemo, 0, std::vector<uint8_t>(10, 'w'));
  EXPECT_EQ(blobs.FreeParts().Count(), 1);
  EXPECT_EQ(blobs.Parts(row0), (std::vector<TBLOBPart>{{4, 1}}));
  Close(m);
}

// A deleted record's place takes the last record's rows themselves: rows
// stay in record order (record r at rows 3r .. 3r + 2) with none left over,
// the deleted values' blocks are free, and the moved values read back.
TEST_F(BLOBStorageTest, DeletingMovesTheLastRecordsRowsIntoThePlace) {
  Create("T", BlobFields);
  TQuorDataManager* m = OpenWithRecords(4);
  ASSERT_NE(m, nullptr);
  TBLOBDirectory& blobs = m->BLOBs();
  for (int32_t r = 0; r < 4; ++r) Write(*m, kMemo, r, std::vector<uint8_t>(600, 'a' + r));
  Write(*m, kBlob, 3, Bytes("last blob"));
  const TBLOBPartList moved = blobs.Parts(blobs.RowOf(3, 0));
  // A record in the middle (the last one moves), then the last one itself.
  int32_t records = 4;
  for (const int32_t rec_no : {1, 2}) {
    m->tvDeleteRecord(-1, rec_no);
    m->DeleteBLOBRecord(rec_no);
    --records;
    SCOPED_TRACE(records);
    for (int32_t r = 0; r < records; ++r) {
      for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(blobs.RowOf(r, j), 3 * r + j);
    }
    EXPECT_EQ(blobs.RecordCount(), records);
    EXPECT_EQ(Read(*m, kMemo, 1), std::vector<uint8_t>(600, 'd'));
  }
  EXPECT_EQ(blobs.Parts(blobs.RowOf(1, 0)), moved);
  EXPECT_EQ(Read(*m, kBlob, 1), Bytes("last blob"));
  EXPECT_EQ(Read(*m, kMemo, 0), std::vector<uint8_t>(600, 'a'));
  // Records 1 and 2 ('b', 'c') and the emptied last one gave their blocks back.
  int32_t free_blocks = 0;
  for (const TBLOBPart& part : blobs.FreeParts().Items()) free_blocks += part.BlockCount;
  EXPECT_EQ(free_blocks, 2 * 2);
  Close(m);
  m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  EXPECT_EQ(Read(*m, kMemo, 1), std::vector<uint8_t>(600, 'd'));
  EXPECT_EQ(Read(*m, kBlob, 1), Bytes("last blob"));
  Close(m);
}

TEST_F(BLOBStorageTest, ATableWithoutRecordsStoresOnlyTheHeader) {
  Create("T", BlobFields);
  auto check_empty = [&] {
    const auto& bif = host_.Bytes("T.bif");
    ASSERT_GE(bif.size(), 4u);
    EXPECT_EQ(stored::Get<int32_t>(bif.data(), 0), 24);
    const auto image = BifImage();
    ASSERT_EQ(image.size(), 24u);
    EXPECT_EQ(stored::Get<int32_t>(image.data(), 0), 512);  // BlockSize
    EXPECT_EQ(stored::Get<int32_t>(image.data(), 8), 3);    // BLOB fields
    EXPECT_EQ(stored::Get<int32_t>(image.data(), 12), 0);   // records
    EXPECT_EQ(stored::Get<double>(image.data(), 16), 4.5);
    EXPECT_TRUE(host_.Bytes("T.bdf").empty());
  };
  check_empty();
  TQuorDataManager* m = OpenWithRecords(2);
  Write(*m, kMemo, 1, std::vector<uint8_t>(3000, 'q'));
  Close(m);
  EXPECT_GT(host_.Bytes("T.bdf").size(), 0u);
  m = Open("T");
  for (int i = 0; i < 2; ++i) {
    m->tvDeleteRecord(-1, 0);
    m->DeleteBLOBRecord(0);
  }
  Close(m);
  check_empty();
}

TEST_F(BLOBStorageTest, GraphicHeaderIsDroppedOnlyInGraphicFields) {
  Create("T", BlobFields);
  TQuorDataManager* m = OpenWithRecords(1);
  const std::vector<uint8_t> framed = {1, 0, 0, 1, 9, 9, 9, 9, 'B', 'M', 7, 7};
  Write(*m, kPicture, 0, framed);
  Write(*m, kBlob, 0, framed);
  EXPECT_EQ(Read(*m, kPicture, 0), std::vector<uint8_t>(framed.begin() + 8, framed.end()));
  EXPECT_EQ(Read(*m, kBlob, 0), framed);
  Close(m);
}

TEST_F(BLOBStorageTest, AFlippedStoredByteGivesTheCrcError) {
  for (const char* password : {"", "pw"}) {
    host_.DeleteTableFile("T.dat", 0);
    Create("T", BlobFields, TableOptions{}.Password(password));
    TQuorDataManager* m = OpenWithRecords(1, password);
    Write(*m, kMemo, 0, Bytes("a value worth keeping"));
    Close(m);
    host_.Bytes("T.bdf")[3] ^= 0x20;
    m = Open("T", password);
    ASSERT_NE(m, nullptr);
    TMemoryStream stream;
    try {
      m->ReadBLOBValue(&stream, kMemo, 0);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Error in TQuorDataManager.tvReadBLOBValue - crc error");
    }
    EXPECT_EQ(stream.Length(), 21);  // the bytes as read are handed over
    Close(m);
  }
}

// Each damaged directory field is refused at the directory's first use
// instead of being trusted; repair mode opens the table with empty values.
TEST_F(BLOBStorageTest, DamagedDirectoryFieldsAreRefusedAtFirstUse) {
  Create("T", BlobFields);
  TQuorDataManager* m = OpenWithRecords(2);
  Write(*m, kMemo, 0, std::vector<uint8_t>(600, 'm'));
  Write(*m, kBlob, 1, std::vector<uint8_t>(100, 'b'));
  Write(*m, kBlob, 1, {});  // one free run
  Close(m);
  const auto sound = host_.Bytes("T.bif");
  const auto image = BifImage();
  const int32_t row0 = 24;  // first row
  const auto list0 = static_cast<size_t>(stored::Get<int32_t>(image.data(), row0 + 4));
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  };
  const Case cases[] = {
      {"block size 0", 0, 0},
      {"negative free count", 4, -1},
      {"free count past the image", 4, 1000},
      {"BLOB field count", 8, 2},
      {"record count past the image", 12, 1 << 28},
      {"negative part count", row0 + 0, -3},
      {"part list offset past the image", row0 + 4, 1 << 20},
      {"part list offset in the header", row0 + 4, 0},
      {"stored size past its blocks", row0 + 8, 5000},
      {"run beyond the data file", list0 + 4, 900},
  };
  for (const Case& c : cases) {
    auto bad = image;
    stored::Put<int32_t>(bad.data(), c.offset, c.value);
    SetBifImage(bad);
    ExpectBLOBsRefusedAtFirstUse("T", kMemo, c.what);
  }
  host_.Bytes("T.bif").assign(sound.begin(), sound.begin() + 10);  // torn
  ExpectBLOBsRefusedAtFirstUse("T", kMemo, "a torn file");

  m = tvGetDataManager("T", &host_);
  m->SetRepairMode(true);
  testing::TTestClient client;
  ASSERT_EQ(m->ConnectDataset(client), kTableOpened);
  EXPECT_EQ(m->RecordCount(), 2);
  EXPECT_TRUE(Read(*m, kMemo, 0).empty());
  Close(m);
  m = Open("T");
  ASSERT_NE(m, nullptr);  // repaired for good
  Close(m);
}

TEST_F(BLOBStorageTest, CloseWithUnevenCountsKeepsChangesAndReports) {
  Create("T", BlobFields);
  TQuorDataManager* m = OpenWithRecords(1);
  Write(*m, kMemo, 0, Bytes("kept"));
  m->AddRecord(NewRecord(*m, 99).data(), -1);  // no BLOB rows for it
  try {
    m->CloseTable();
    ADD_FAILURE() << "no report";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "TQuorDataManager.CloseTable - tableHeader.RecordCount <> "
                 "blobFileHeader.RecordCount");
  }
  Close(m);
  m = Open("T");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->RecordCount(), 2);
  EXPECT_EQ(m->BLOBs().RecordCount(), 2);
  EXPECT_EQ(Read(*m, kMemo, 0), Bytes("kept"));
  Close(m);
}

TEST(BLOBValueTest, StoredFormIsPaddedToBlocksAndCarriesTheCrcText) {
  const std::vector<uint8_t> plain(1000, 'v');
  TBLOBHeader row;
  auto stored = EncodeBLOBValue(plain, false, 0, nullptr, 512, row);
  EXPECT_EQ(stored.size(), 1024u);
  EXPECT_EQ(row.StoredSize, 1000);
  EXPECT_EQ(row.PlainSize, 1000);
  EXPECT_EQ(row.CrcText[0], 8);
  std::vector<uint8_t> out;
  DecodeBLOBValue(stored, row, 0, 4.5, nullptr, out);
  EXPECT_EQ(out, plain);
  row.PlainSize = 2000;  // claims more than was stored
  EXPECT_THROW(DecodeBLOBValue(stored, row, 0, 4.5, nullptr, out), Exception);
}

// The CRC text in the row is the stored format's ("abc" gives "wkEkNQ=="),
// for values short and long (the CRC runs word-wise from 64 bytes).
TEST(BLOBValueTest, TheRowCarriesTheCrcTextOfThePlainBytes) {
  const std::vector<uint8_t> abc{'a', 'b', 'c'};
  for (const std::vector<uint8_t>& plain :
       {abc, std::vector<uint8_t>(1, 0), std::vector<uint8_t>(63, 'q'),
        std::vector<uint8_t>(64, 'q'), std::vector<uint8_t>(3000, 0xE9)}) {
    SCOPED_TRACE(plain.size());
    TBLOBHeader row;
    auto stored = EncodeBLOBValue(plain, false, 0, nullptr, 512, row);
    const std::string expected = CrcText(plain.data(), plain.size());
    ASSERT_EQ(row.CrcText[0], expected.size());
    EXPECT_EQ(std::string(row.CrcText.begin() + 1, row.CrcText.begin() + 1 + row.CrcText[0]),
              expected);
    std::vector<uint8_t> out;
    DecodeBLOBValue(stored, row, 0, 4.5, nullptr, out);
    EXPECT_EQ(out, plain);
  }
  TBLOBHeader row;
  EncodeBLOBValue(abc, false, 0, nullptr, 512, row);
  EXPECT_EQ(std::string(row.CrcText.begin() + 1, row.CrcText.begin() + 9), "wkEkNQ==");
}


}  // namespace
}  // namespace vl

namespace vl {
namespace {

TEST(BLOBDeflaterTest, OutputMatchesTheOneShotCompressor) {
  TBLOBDeflater deflater;
  std::mt19937 random(2);
  for (size_t size : {size_t{1}, size_t{100}, size_t{5000}, size_t{300000}}) {
    std::vector<uint8_t> in(size);
    for (auto& b : in) b = static_cast<uint8_t>('a' + random() % 6);
    std::vector<uint8_t> reused, one_shot;
    ASSERT_TRUE(deflater.Compress(in.data(), in.size(), reused));
    ASSERT_TRUE(tvCompressBuffer(in.data(), in.size(), one_shot, kCompressionFastest));
    EXPECT_EQ(reused, one_shot) << size;
  }
}

// Fed in pieces of any size, the stream holds the one-shot bytes after the
// caller's head bytes: text that packs well, and random bytes whose output
// outgrows the deflater's own output buffer.
TEST(BLOBDeflaterTest, PiecesGiveTheOneShotBytes) {
  std::mt19937 random(5);
  std::vector<uint8_t> text(300000), noise(200000);
  for (auto& b : text) b = static_cast<uint8_t>('a' + random() % 6);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  TBLOBDeflater deflater;
  for (const std::vector<uint8_t>* in : {&text, &noise}) {
    std::vector<uint8_t> one_shot;
    ASSERT_TRUE(tvCompressBuffer(in->data(), in->size(), one_shot, kCompressionFastest));
    for (size_t piece : {size_t{1} << 30, size_t{65536}, size_t{4093}, size_t{7}}) {
      SCOPED_TRACE(std::to_string(in->size()) + " in pieces of " + std::to_string(piece));
      std::vector<uint8_t> out{9, 9};
      ASSERT_TRUE(deflater.Start(out, 3));
      for (size_t at = 0; at < in->size(); at += piece) {
        ASSERT_TRUE(deflater.Add(in->data() + at, std::min(piece, in->size() - at)));
      }
      ASSERT_TRUE(deflater.Finish());
      ASSERT_EQ(out.size(), 3 + one_shot.size());
      EXPECT_TRUE(std::equal(one_shot.begin(), one_shot.end(), out.begin() + 3));
    }
  }
  // Nothing fed: an empty stream, as the one-shot compressor makes it.
  std::vector<uint8_t> empty_stream, out;
  ASSERT_TRUE(deflater.Compress(nullptr, 0, empty_stream));
  ASSERT_TRUE(deflater.Start(out, 0));
  ASSERT_TRUE(deflater.Finish());
  EXPECT_EQ(out, empty_stream);
  EXPECT_FALSE(deflater.Add(text.data(), 1));  // no stream started
}

// The stored directory is its image's size and one type-1 stream of the
// image, which the plain decompressor reads (checked by BifImage): here
// one of many segments, with part lists and a free list.
TEST_F(BLOBStorageTest, StoredDirectoryIsOneStreamOfItsImage) {
  Create("T", BlobFields);
  TQuorDataManager* m = OpenWithRecords(1500);
  ASSERT_NE(m, nullptr);
  for (int32_t r = 0; r < 1500; r += 3) Write(*m, kMemo, r, std::vector<uint8_t>(700, 'm'));
  for (int32_t r = 0; r < 300; r += 9) Write(*m, kMemo, r, {});  // runs to the free list
  Close(m);
  const std::vector<uint8_t> raw = host_.Bytes("T.bif");
  const std::vector<uint8_t> image = BifImage();
  ASSERT_GT(image.size(), 2 * 65536u);
  EXPECT_EQ(stored::Get<int32_t>(raw.data(), 0), static_cast<int32_t>(image.size()));
  EXPECT_GT(stored::Get<int32_t>(image.data(), 4), 0);  // free parts
  EXPECT_EQ(stored::Get<int32_t>(image.data(), 12), 1500);
}

// A directory that packs to many segments (values of random bytes give
// rows that do not pack well) reads back through the plain decompressor
// and through the table.
TEST_F(BLOBStorageTest, ADirectoryPackedInManyPiecesReadsBack) {
  Create("T", BlobFields);
  constexpr int32_t kRecords = 10000;
  TQuorDataManager* m = OpenWithRecords(kRecords);
  ASSERT_NE(m, nullptr);
  std::mt19937 random(11);
  std::vector<std::vector<uint8_t>> values;
  for (int32_t r = 0; r < kRecords; ++r) {
    for (int32_t field : {kMemo, kBlob}) {
      std::vector<uint8_t> value(1 + random() % 40);
      for (auto& b : value) b = static_cast<uint8_t>(random());
      Write(*m, field, r, value);
      values.push_back(std::move(value));
    }
  }
  Close(m);
  const std::vector<uint8_t> raw = host_.Bytes("T.bif");
  ASSERT_GT(raw.size(), 256 * 1024u + 4);
  const std::vector<uint8_t> image = BifImage();
  EXPECT_EQ(stored::Get<int32_t>(raw.data(), 0), static_cast<int32_t>(image.size()));

  m = Open("T");
  ASSERT_NE(m, nullptr);
  for (int32_t r : {0, 4999, kRecords - 1}) {
    EXPECT_EQ(Read(*m, kMemo, r), values[static_cast<size_t>(2 * r)]) << r;
    EXPECT_EQ(Read(*m, kBlob, r), values[static_cast<size_t>(2 * r + 1)]) << r;
  }
  Close(m);
}

// The directory is rebuilt and written only when a BLOB header changed since
// its last save: a flush or close after record changes alone leaves the
// stored image untouched (here a marker that a rewrite would replace).
TEST_F(BLOBStorageTest, DirectoryIsWrittenOnlyAfterItsHeadersChange) {
  Create("T", BlobFields);
  TQuorDataManager* m = OpenWithRecords(3);
  ASSERT_NE(m, nullptr);
  Write(*m, kMemo, 1, Bytes("kept"));
  m->FlushBuffers();
  const std::vector<uint8_t> saved = host_.Bytes("T.bif");
  const std::vector<uint8_t> marker(saved.size(), 0xEE);
  host_.Bytes("T.bif") = marker;
  std::vector<uint8_t> record = NewRecord(*m, 2);
  m->UpdateRecord(record.data(), -1, 1);
  m->FlushBuffers();
  EXPECT_EQ(host_.Bytes("T.bif"), marker) << "rewritten without a header change";
  Write(*m, kMemo, 2, Bytes("new"));
  m->FlushBuffers();
  EXPECT_NE(host_.Bytes("T.bif"), marker);
  Close(m);
  m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  EXPECT_EQ(Read(*m, kMemo, 1), Bytes("kept"));
  EXPECT_EQ(Read(*m, kMemo, 2), Bytes("new"));
  Close(m);
}

// Saves after a few changes each: values written, grown past their runs
// and deleted, records added and deleted, with a flush between each batch
// and a reopen now and then (which takes the stored layout from the file).
// Every save must read back, through the table and through the plain
// decompressor, whatever mix of rewritten and kept slots it left.
TEST_F(BLOBStorageTest, SavesAfterFewChangesReadBackThroughEveryLayoutChange) {
  Create("T", BlobFields);
  TQuorDataManager* m = OpenWithRecords(600);
  ASSERT_NE(m, nullptr);
  std::mt19937 random(5);
  std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> model;
  auto value_of = [&](size_t size) {
    std::vector<uint8_t> value(size);
    for (auto& b : value) b = static_cast<uint8_t>('a' + random() % 5);
    return value;
  };
  for (int32_t r = 0; r < 600; ++r) {
    Write(*m, kMemo, r, model[{kMemo, r}] = value_of(20 + random() % 300));
  }
  m->FlushBuffers();
  auto expect_all = [&](const char* when, int batch) {
    for (int32_t r = 0; r < m->RecordCount(); ++r) {
      for (int32_t f : {kMemo, kBlob}) {
        auto it = model.find({f, r});
        const std::vector<uint8_t> expected = it == model.end() ? std::vector<uint8_t>{} : it->second;
        ASSERT_EQ(Read(*m, f, r), expected) << when << " batch " << batch << " record " << r;
      }
    }
    EXPECT_EQ(BifImage().size(), static_cast<size_t>(stored::Get<int32_t>(host_.Bytes("T.bif").data(), 0)));
  };
  for (int batch = 0; batch < 60; ++batch) {
    for (int step = 0; step < 8; ++step) {
      const int32_t count = m->RecordCount();
      const auto rec = static_cast<int32_t>(random() % count);
      const int32_t field = random() % 2 == 0 ? kMemo : kBlob;
      switch (random() % 6) {
        case 0:  // more blocks than its run holds
          Write(*m, field, rec, model[{field, rec}] = value_of(600 + random() % 3000));
          break;
        case 1:
          Write(*m, field, rec, {});
          model.erase({field, rec});
          break;
        case 2: {
          AddRecord(*m);
          Write(*m, kBlob, count, model[{kBlob, count}] = value_of(10 + random() % 100));
          break;
        }
        case 3: {
          m->tvDeleteRecord(-1, rec);
          m->DeleteBLOBRecord(rec);
          for (int32_t f : {kMemo, kBlob}) {
            auto last = model.find({f, count - 1});
            if (last != model.end()) {
              model[{f, rec}] = last->second;
            } else {
              model.erase({f, rec});
            }
            model.erase({f, count - 1});
          }
          break;
        }
        default:
          Write(*m, field, rec, model[{field, rec}] = value_of(10 + random() % 400));
      }
    }
    m->FlushBuffers();
    if (batch % 10 == 9) {
      Close(m);
      m = Open("T");
      ASSERT_NE(m, nullptr) << status_;
      expect_all("reopened", batch);
    }
  }
  // Enough adds to use up the room after the rows.
  for (int i = 0; i < 200; ++i) AddRecord(*m);
  m->FlushBuffers();
  expect_all("grown", 0);
  Close(m);
  m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  expect_all("at the end", 0);
  Close(m);
}

// A save after one changed value writes a few segments of a large
// directory, not the directory; and a directory stored as one stream (as
// another writer leaves it) still opens, and its first save lays it out.
TEST_F(BLOBStorageTest, ASaveAfterOneChangeWritesAFewSegmentsOfTheDirectory) {
  Create("T", BlobFields);
  constexpr int32_t kRecords = 20000;
  TQuorDataManager* m = OpenWithRecords(kRecords);
  ASSERT_NE(m, nullptr);
  for (int32_t r = 0; r < kRecords; ++r) Write(*m, kMemo, r, Bytes("note " + std::to_string(r)));
  Close(m);
  const size_t segment = static_cast<size_t>(TPackedImage::kSegmentSize);
  ASSERT_GT(host_.Bytes("T.bif").size(), 100 * segment / 4);

  auto changed_bytes = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
  };
  struct Case {
    const char* what;
    std::function<void(TQuorDataManager&)> change;
  };
  const Case cases[] = {
      {"a value rewritten", [&](TQuorDataManager& t) { Write(t, kMemo, 9000, Bytes("changed")); }},
      {"a value deleted", [&](TQuorDataManager& t) { Write(t, kMemo, 12000, {}); }},
      {"a record deleted",
       [&](TQuorDataManager& t) {
         t.tvDeleteRecord(-1, 5);
         t.DeleteBLOBRecord(5);
       }},
      {"a record added", [&](TQuorDataManager& t) { AddRecord(t); }},
  };
  for (const Case& c : cases) {
    m = Open("T");
    ASSERT_NE(m, nullptr) << status_;
    const std::vector<uint8_t> before = host_.Bytes("T.bif");
    c.change(*m);
    m->FlushBuffers();
    EXPECT_LE(changed_bytes(before, host_.Bytes("T.bif")), 4 * segment) << c.what;
    Close(m);
  }
  m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  EXPECT_EQ(Read(*m, kMemo, 9000), Bytes("changed"));
  EXPECT_TRUE(Read(*m, kMemo, 12000).empty());
  EXPECT_EQ(Read(*m, kMemo, 5), Bytes("note 19999"));
  Close(m);

  // A value that takes part of a free run changes the free list and
  // nothing of the image's size: the next value must not be given the
  // same blocks.
  std::mt19937 random(3);
  auto noise = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(random());
    return v;
  };
  // One block each, as the values they replace.
  const std::vector<uint8_t> first = noise(300), second = noise(300), third = noise(300);
  const std::vector<std::function<void(TQuorDataManager&)>> steps = {
      [&](TQuorDataManager& t) { Write(t, kMemo, 100, noise(4000)); },
      [&](TQuorDataManager& t) { Write(t, kMemo, 100, {}); },
      [&](TQuorDataManager& t) { Write(t, kMemo, 200, first); },
      [&](TQuorDataManager& t) { Write(t, kMemo, 300, second); },
      [&](TQuorDataManager& t) { Write(t, kMemo, 400, third); },
  };
  for (const auto& step : steps) {
    m = Open("T");
    ASSERT_NE(m, nullptr) << status_;
    step(*m);
    Close(m);
  }
  m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  EXPECT_EQ(Read(*m, kMemo, 200), first);
  EXPECT_EQ(Read(*m, kMemo, 300), second);
  EXPECT_EQ(Read(*m, kMemo, 400), third);
  Close(m);

  SetBifImage(BifImage());  // one stream
  m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  EXPECT_EQ(Read(*m, kMemo, 9000), Bytes("changed"));
  Write(*m, kMemo, 7, Bytes("after one stream"));
  Close(m);
  m = Open("T");
  ASSERT_NE(m, nullptr) << status_;
  EXPECT_EQ(Read(*m, kMemo, 7), Bytes("after one stream"));
  EXPECT_EQ(Read(*m, kMemo, 9000), Bytes("changed"));
  Close(m);
}

}  // namespace
}  // namespace vl
