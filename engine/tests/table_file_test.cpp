/*
 * Checks the stored form of a table file byte by byte: field widths, record layout, both header
 * layouts, version detection, conversion and the refusal of damaged files. Most tests build field
 * headers with MakeFieldHeader, write them into an in-memory file with SaveTableHeaders, change or
 * lengthen the bytes, and read them back with OpenTable. The current layout uses a 284-byte header
 * and 267 bytes per field, the old one 56 and 32. Literal offsets in the tests follow from these
 * sizes, so a change to the stored format has to show up here as a failure.
 */
#include "engine/table_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/tests/memory_test_file.h"
#include "crypto/crc32.h"
#include "engine/stored_bytes.h"
#include "engine/table_corruption.h"

namespace vl {
namespace {

using testing::TMemoryTestFile;

// One field of every type a table holds, in an order that leaves odd widths
// between fixed-width neighbours.
std::vector<TFieldHeader> EveryType() {
  // The sizes given are data bytes, and the strings gain a terminator: ftString 10 is stored as 11
  // bytes, and ftWideString 10 as 12, which is five 2-byte units and a 2-byte end. The order
  // matters to the layout tests, which address fields by number: 2 is the Integer at an odd offset
  // and 16 the wide string.
  return {
      MakeFieldHeader("Name", ftString, 10, true),   // 11
      MakeFieldHeader("Small", ftSmallint, 0, false),
      MakeFieldHeader("Int", ftInteger, 0, false),
      MakeFieldHeader("Raw", ftBytes, 3, false),     // 3
      MakeFieldHeader("Word", ftWord, 0, false),
      MakeFieldHeader("Flag", ftBoolean, 0, false),
      MakeFieldHeader("Float", ftFloat, 0, false),
      MakeFieldHeader("Money", ftCurrency, 0, false),
      MakeFieldHeader("Bcd", ftBCD, 0, false),
      MakeFieldHeader("Day", ftDate, 0, false),
      MakeFieldHeader("Clock", ftTime, 0, false),
      MakeFieldHeader("Stamp", ftDateTime, 0, false),
      MakeFieldHeader("Blob", ftBlob, 0, false),
      MakeFieldHeader("Memo", ftMemo, 0, false),
      MakeFieldHeader("Picture", ftGraphic, 0, false),
      MakeFieldHeader("Rich", ftFmtMemo, 0, false),
      MakeFieldHeader("Wide", ftWideString, 10, false),  // 12
      MakeFieldHeader("Big", ftLargeint, 0, false),
      MakeFieldHeader("Counter", ftAutoInc, 0, false),  // a second AutoInc: Integer
  };
}

// Gives the header fields values other than zero, so that a field lost in writing or reading
// shows. The four bytes of ChangeCounter differ, which makes a wrong byte order visible and lets
// its lowest byte, 0x04, be recognised where the header repeats it. RecordCount starts at 0; a
// test that sets it must also give the file room for the records.
TTableHeader HeaderFor(const std::vector<TFieldHeader>& fields, double version) {
  TTableHeader header;
  header.LastAutoInc = 41;
  header.RecordIdFieldName = "RecNo";
  header.FieldCount = static_cast<int32_t>(fields.size());
  header.RecordCount = 0;
  header.Version = version;
  header.RecordIdMode = kRecordIdShown;
  header.BLOBCompression = 1;
  header.Encrypted = 1;
  header.ChangeCounter = 0x01020304;
  return header;
}

TEST(FieldHeaderTest, StoredWidthsOfEveryType) {
  const std::vector<int32_t> widths = {11, 2, 4, 3, 2, 2, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 12, 8, 4};
  auto fields = EveryType();
  ASSERT_EQ(fields.size(), widths.size());
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].Size, widths[i]) << i;
  EXPECT_EQ(fields.back().DataType, ftInteger);
}

TEST(FieldHeaderTest, CreationRefusesBadDefinitions) {
  struct Case {
    std::string name;
    TFieldType type;
    int64_t size;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", ftInteger, 0, "TQuorDataManager.CreateTable - field name is empty."},
      {"S", ftString, -1, "Error in TQuorDataManager.CreateTable - illegal string size !"},
      {"B", ftBytes, 0, "Error in TQuorDataManager.CreateTable - illegal ftBytes size !"},
      {"W", ftWideString, -2, "Error in TQuorDataManager.CreateTable - illegal wide string size !"},
      {"V", ftVarBytes, 4, "Error in TQuorDataManager.CreateTable - Unsupported DB type!"},
      {"G", ftGuid, 38, "Error in TQuorDataManager.CreateTable - Unsupported DB type!"},
      {"H", ftString, kMaxRecordDataSize, "Error in TQuorDataManager.CreateTable - illegal string size !"},
  };
  // The whole message is compared, so the wording is part of what is kept. Without ADD_FAILURE
  // after the call, a definition that was accepted would pass unnoticed.
  for (const Case& c : cases) {
    try {
      MakeFieldHeader(c.name, c.type, c.size, false);
      ADD_FAILURE() << c.name;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.name;
    }
  }
  // Unlike ftBytes, a string of size 0 is allowed: its one byte holds the terminator.
  EXPECT_EQ(MakeFieldHeader("S", ftString, 0, false).Size, 1);
}

TEST(FieldHeaderTest, NamesAndLookup) {
  EXPECT_TRUE(IsValidName("Account_Name"));
  // The longest valid name has 253 characters; the list below starts with the two lengths just
  // outside the range, 0 and 254.
  EXPECT_TRUE(IsValidName(std::string(253, 'a')));
  for (std::string bad : {std::string(), std::string(254, 'a'), std::string(" a"),
                          std::string("a\t"), std::string("a.b"), std::string("[a"),
                          std::string("a]")}) {
    EXPECT_FALSE(IsValidName(bad)) << bad;
  }
  EXPECT_TRUE(SameName("URL", "url"));
  EXPECT_FALSE(SameName("\xC3\x84", "\xC3\xA4"));  // only A-Z fold

  const std::vector<TFieldHeader> fields = {MakeFieldHeader("Name", ftString, 4, false),
                                            MakeFieldHeader("Url", ftString, 4, false)};
  // The result tells three cases apart: -1 is the record id, which has no entry in fields, 0 and
  // up is an index into fields, and -2 means not found. With the last argument true, a missing
  // name throws instead of returning -2.
  EXPECT_EQ(InternalGetFieldNo(fields, "RecNo", "RECNO", false), -1);
  EXPECT_EQ(InternalGetFieldNo(fields, "RecNo", "url", false), 1);
  EXPECT_EQ(InternalGetFieldNo(fields, "RecNo", "Notes", false), -2);
  try {
    InternalGetFieldNo(fields, "RecNo", "Notes", true);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "Error in TQuorDataManager.InternalGetFieldNo - field \"Notes\" not found!");
  }
  EXPECT_EQ(GetFieldDataType(fields, -1), ftAutoInc);
  // The record id can be addressed as -1 or as the number just past the last field. With two
  // fields that is 2, and 3 is the first number refused.
  EXPECT_EQ(GetFieldDataType(fields, 2), ftAutoInc);
  EXPECT_EQ(GetFieldDataType(fields, 1), ftString);
  EXPECT_THROW(GetFieldDataType(fields, 3), EInternalError);
}

TEST(RecordLayoutTest, UnalignedNeighboursAndTail) {
  auto fields = EveryType();
  auto layout = TRecordLayout::Compute(fields, internalCurrentVersion);
  ASSERT_TRUE(layout);
  int32_t offset = 0;
  for (int32_t i = 0; i < layout->FieldCount(); ++i) {
    // Fields are packed without padding, so an offset is the sum of the widths before it. Field 2
    // lands on 11 + 2 = 13, which is why the stored values have to be read by byte copy, not
    // through a typed pointer.
    EXPECT_EQ(layout->FieldOffset(i), offset) << i;
    offset += fields[static_cast<size_t>(i)].Size;
  }
  EXPECT_EQ(layout->FieldOffset(2), 13);  // an Integer at an odd offset
  EXPECT_EQ(layout->DataSize(), offset);
  EXPECT_EQ(layout->NullBytes(), 3);
  // After the data come 4 bytes of record id, then the null bits, then the CRC slot. Here the data
  // takes 96 bytes and 19 fields need 3 null bytes, so the null bits start at 100, the CRC slot at
  // 103, and the record ends at 128. The buffer for a record is 8 bytes longer than the stored
  // record.
  EXPECT_EQ(layout->NullOffset(), offset + 4);
  EXPECT_EQ(layout->CrcOffset(), offset + 7);
  EXPECT_EQ(layout->RecordSize(), offset + 32);
  EXPECT_EQ(layout->RecordBufferSize(), offset + 40);
  EXPECT_TRUE(layout->HasBLOBs());
  EXPECT_EQ(layout->BlobFieldCount(), 4);
}

TEST(RecordLayoutTest, NullBytesAndTailByFieldCount) {
  struct Case {
    int fields;
    double version;
    int32_t null_bytes;
    int32_t tail;
  };
  // The tail is 32 bytes until its parts need more: 4 for the id, the null bytes, and 13 for the
  // CRC text. With 120 fields that is 4 + 15 + 13 = 32, with 121 it is 33, and with 200 it is 42.
  // At version 1.2 the null bytes are a fixed 8 whatever the field count; at 1.24 they follow it,
  // so 9 fields take 2.
  const std::vector<Case> cases = {
      {0, 4.5, 0, 32},   {1, 4.5, 1, 32},   {8, 4.5, 1, 32},   {9, 4.5, 2, 32},
      {120, 4.5, 15, 32}, {121, 4.5, 16, 33}, {200, 4.5, 25, 42}, {9, 1.2, 8, 32},
      {64, 1.2, 8, 32},  {9, 1.24, 2, 32},
  };
  for (const Case& c : cases) {
    std::vector<TFieldHeader> fields(static_cast<size_t>(c.fields),
                                     MakeFieldHeader("F", ftSmallint, 0, false));
    auto layout = TRecordLayout::Compute(fields, c.version);
    ASSERT_TRUE(layout) << c.fields;
    EXPECT_EQ(layout->NullBytes(), c.null_bytes) << c.fields << " " << c.version;
    EXPECT_EQ(layout->TailSize(), c.tail) << c.fields << " " << c.version;
    // Guards the edge where growing null bits would push the CRC slot over the end of the record.
    EXPECT_LE(layout->CrcOffset() + TRecordLayout::kCrcSlotSize, layout->RecordSize());
  }
  // An old table's 8 null bytes cannot hold 65 fields.
  std::vector<TFieldHeader> fields(65, MakeFieldHeader("F", ftSmallint, 0, false));
  EXPECT_FALSE(TRecordLayout::Compute(fields, 1.2));
}

// A record image filled field by field at full width (a wide string up to its
// last unit, a string up to its terminator) keeps every neighbour, the record
// id and the null bits apart.
TEST(RecordLayoutTest, FullWidthValuesKeepTheirNeighbours) {
  auto fields = EveryType();
  auto layout = *TRecordLayout::Compute(fields, internalCurrentVersion);
  std::vector<uint8_t> record(static_cast<size_t>(layout.RecordSize()), 0);
  // Each field gets its own fill value, 0x10 plus its number, so a byte overwritten by a neighbour
  // can be traced to the field it came from.
  for (int32_t i = 0; i < layout.FieldCount(); ++i) {
    std::memset(record.data() + layout.FieldOffset(i), 0x10 + i,
                static_cast<size_t>(layout.FieldSize(i)));
  }
  const std::u16string wide(u"abcde\0", 6);
  const int32_t wide_no = 16;
  std::memcpy(record.data() + layout.FieldOffset(wide_no), wide.data(), 12);
  // Nearly all bits are set, so an id written too narrow, or changed by the null bits that follow
  // it, reads back differently.
  layout.SetRecordId(record.data(), 0xFFFFFFFE);
  for (int32_t i = 0; i < layout.FieldCount(); i += 2) layout.SetNull(record.data(), i, true);
  // Clears one bit among set ones: field 4 must become non-null while fields 0, 2 and 6, in the
  // same null byte, stay null.
  layout.SetNull(record.data(), 4, false);

  for (int32_t i = 0; i < layout.FieldCount(); ++i) {
    if (i == wide_no) continue;
    for (int32_t b = 0; b < layout.FieldSize(i); ++b) {
      ASSERT_EQ(record[static_cast<size_t>(layout.FieldOffset(i) + b)], 0x10 + i) << i;
    }
    EXPECT_EQ(layout.IsNull(record.data(), i), i % 2 == 0 && i != 4) << i;
  }
  std::u16string back(6, u'?');
  std::memcpy(back.data(), record.data() + layout.FieldOffset(wide_no), 12);
  EXPECT_EQ(back, wide);
  EXPECT_EQ(layout.RecordId(record.data()), 0xFFFFFFFEu);
  // The record started as zeros and nothing here writes a CRC, so a non-zero byte would mean that
  // the null bits ran past their area.
  for (int32_t b = layout.CrcOffset(); b < layout.RecordSize(); ++b) {
    EXPECT_EQ(record[static_cast<size_t>(b)], 0) << b;
  }
}

TEST(TableFileTest, CurrentLayoutBytes) {
  const std::vector<TFieldHeader> fields = {MakeFieldHeader("Name", ftString, 20, true),
                                            MakeFieldHeader("Amount", ftFloat, 0, false)};
  TMemoryTestFile dat;
  SaveTableHeaders(dat, HeaderFor(fields, internalCurrentVersion), fields);
  const auto& b = dat.bytes();
  // The name slot takes offsets 4 to 259, a length byte and 255 characters, which puts the counts
  // at 260 and 264 and the version at 268. Inside a field header the type is at 256, the width at
  // 259 and the required flag at 263.
  ASSERT_EQ(b.size(), 284u + 2 * 267u);
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 0), 41);
  EXPECT_EQ(b[4], 5);
  EXPECT_EQ(std::string(b.begin() + 5, b.begin() + 10), "RecNo");
  EXPECT_EQ(b[10], 0);
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 260), 2);
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 264), 0);
  EXPECT_EQ(stored::Get<double>(b.data(), 268), 4.5);
  EXPECT_EQ(b[276], 0xF0);
  EXPECT_EQ(b[277], 1);
  EXPECT_EQ(b[278], 1);
  EXPECT_EQ(b[279], 0x04);  // the counter's lowest byte
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 280), 0x01020304);
  // Second field header.
  const uint8_t* f = b.data() + 284 + 267;
  EXPECT_EQ(f[0], 6);
  EXPECT_EQ(std::string(f + 1, f + 7), "Amount");
  EXPECT_EQ(f[256], ftFloat);
  EXPECT_EQ(f[257], 0);
  EXPECT_EQ(f[258], 0);
  EXPECT_EQ(stored::Get<int32_t>(f, 259), 8);
  EXPECT_EQ(f[263], 0);
  EXPECT_EQ(b[284 + 263], 1);  // the first field is required
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 284 + 259), 21);

  // The copy byte is not read.
  dat.bytes()[279] = 0x77;
  EXPECT_EQ(OpenTable(dat, "T", true).Header.ChangeCounter, 0x01020304);
}

TEST(TableFileTest, OldLayoutBytes) {
  const std::vector<TFieldHeader> fields = {MakeFieldHeader("Name", ftString, 20, false)};
  TMemoryTestFile dat;
  SaveTableHeaders(dat, HeaderFor(fields, 2.0), fields);
  const auto& b = dat.bytes();
  // The order of the current layout with shorter slots: the record id name has 24 bytes from
  // offset 4, so the field count is at 28. Four zero bytes at 36 come before the version at 40. A
  // field name has 21 bytes including its length, then the type at 21 and the width at 24.
  ASSERT_EQ(b.size(), 56u + 32u);
  EXPECT_EQ(b[4], 5);
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 28), 1);
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 32), 0);
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 36), 0);
  EXPECT_EQ(stored::Get<double>(b.data(), 40), 2.0);
  EXPECT_EQ(b[48], 0xF0);
  EXPECT_EQ(b[51], 0x04);
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 52), 0x01020304);
  EXPECT_EQ(b[56], 4);
  EXPECT_EQ(b[56 + 21], ftString);
  EXPECT_EQ(stored::Get<int32_t>(b.data(), 56 + 24), 21);
}

// Every field type, in the current and the older layouts, with records, read
// back after writing: header, fields and layout agree.
TEST(TableFileTest, RoundTripAcrossVersions) {
  for (double version : {4.5, 3.0, 2.1, 1.5, 1.0}) {
    auto fields = EveryType();
    for (auto& f : fields) f.Name.resize(std::min<size_t>(f.Name.size(), 20));
    TTableHeader header = HeaderFor(fields, version);
    header.RecordCount = 3;
    // 255 characters fill the current layout's name slot to its last byte, next to the field
    // count. The older slot holds 23 at most, hence the short name there.
    header.RecordIdFieldName = version < 4.49 ? "Id" : std::string(255, 'n');
    TMemoryTestFile dat;
    SaveTableHeaders(dat, header, fields);
    const auto layout = *TRecordLayout::Compute(fields, version);
    const int64_t header_size = static_cast<int64_t>(dat.bytes().size());
    // The records stay zero bytes. OpenTable needs the room that RecordCount claims, but this test
    // does not look at their content.
    dat.bytes().resize(static_cast<size_t>(header_size + 3 * layout.RecordSize()));

    TTableFile table = OpenTable(dat, "T", true);
    EXPECT_EQ(table.Header, header) << version;
    EXPECT_EQ(table.Fields, fields) << version;
    EXPECT_EQ(table.HeaderSize, header_size) << version;
    EXPECT_EQ(table.Layout.RecordSize(), layout.RecordSize()) << version;
    EXPECT_EQ(LoadTableHeader(dat, version), header) << version;
  }
}

TEST(TableFileTest, NinetyAndHundredTwentyOneFields) {
  // The two counts lie on either side of the point where the tail starts to grow: 9 fields need 2
  // null bytes and keep a tail of 32, 121 fields need 16 and get 33.
  for (int count : {9, 121}) {
    std::vector<TFieldHeader> fields;
    for (int i = 0; i < count; ++i) {
      fields.push_back(MakeFieldHeader("F" + std::to_string(i), i % 2 ? ftString : ftWord,
                                       i % 7, false));
    }
    TMemoryTestFile dat;
    SaveTableHeaders(dat, HeaderFor(fields, internalCurrentVersion), fields);
    TTableFile table = OpenTable(dat, "T", true);
    EXPECT_EQ(table.Fields, fields);
    EXPECT_EQ(table.HeaderSize, 284 + 267 * count);
    EXPECT_EQ(table.Layout.NullBytes(), (count + 7) / 8);
    EXPECT_EQ(table.Layout.TailSize(), count == 9 ? 32 : 33);
  }
}

TEST(TableFileTest, EmptyRecordIdNameReadsAsId) {
  TTableHeader header;
  TMemoryTestFile dat;
  SaveTableHeaders(dat, header, {});
  EXPECT_EQ(OpenTable(dat, "T", true).Header.RecordIdFieldName, "id");
}

TEST(TableFileTest, LongerFileIsCutOnlyWhenWritable) {
  const std::vector<TFieldHeader> fields = {MakeFieldHeader("A", ftInteger, 0, false)};
  TTableHeader header = HeaderFor(fields, internalCurrentVersion);
  header.RecordCount = 2;
  TMemoryTestFile dat;
  SaveTableHeaders(dat, header, fields);
  // One Integer makes a record of 4 + 32 = 36 bytes, so the exact size is 284 + 267 + 72 = 623.
  // The read-only open leaves the 633 bytes as they are; the writable one cuts the file back to
  // 623.
  const size_t exact = dat.bytes().size() + 2 * 36;
  dat.bytes().resize(exact + 10);
  OpenTable(dat, "T", false);
  EXPECT_EQ(dat.bytes().size(), exact + 10);
  TTableFile table = OpenTable(dat, "T", true);
  EXPECT_EQ(dat.bytes().size(), exact);
  EXPECT_EQ(TableFileSize(table, 2), static_cast<int64_t>(exact));
}

// A Double at offset 40 between 1.11 and 4.501 makes a file old-layout, even
// when the bytes there belong to a current-layout name.
TEST(TableFileTest, VersionDetection) {
  TMemoryTestFile dat;
  TTableHeader header;
  SaveTableHeaders(dat, header, {});
  EXPECT_EQ(DetectTableVersion(dat), 4.5);
  // Offset 40 lies inside the current layout's name slot, which runs from 4 to 259. It is empty
  // here, so the bytes read as 0, out of range, until a version is put there.
  stored::Put<double>(dat.bytes().data(), 40, 3.25);
  EXPECT_EQ(DetectTableVersion(dat), 3.25);
  // The lower bound is exclusive: 1.11 itself does not count as an old version, and the Double at
  // 268 decides.
  stored::Put<double>(dat.bytes().data(), 40, 1.11);
  EXPECT_EQ(DetectTableVersion(dat), 4.5);
  // Now neither offset holds an acceptable version, and detection falls back to 2.1, an old-layout
  // version.
  stored::Put<double>(dat.bytes().data(), 268, 4.6);
  EXPECT_EQ(DetectTableVersion(dat), 2.1);
}

// Older tables are written anew in the current layout: the longer header
// moves the records, and tables before 1.24 shrink their 8 null bytes. An
// enciphered record keeps its CRC text; a plain one gets the text of its
// data, as every record written does.
TEST(TableFileTest, ConvertsOlderTablesToTheCurrentLayout) {
  for (const auto& [version, encrypted] : {std::pair{1.1, false}, std::pair{2.0, false},
                                           std::pair{2.0, true}}) {
    SCOPED_TRACE(encrypted);
    std::vector<TFieldHeader> fields;
    for (int i = 0; i < 9; ++i) {
      // Both types are 4 bytes wide, since a string of 3 gains a terminator. The data takes 36
      // bytes and the record 68 in either layout, but with version 1.1 the CRC slot moves from 36
      // + 4 + 8 = 48 to 36 + 4 + 2 = 42. Copying whole records would therefore misplace it.
      fields.push_back(MakeFieldHeader("F" + std::to_string(i), i % 2 ? ftInteger : ftString,
                                       3, false));
    }
    TTableHeader header = HeaderFor(fields, version);
    header.RecordIdFieldName = "Id";
    header.RecordCount = 3;
    header.Encrypted = encrypted ? 1 : 0;
    TMemoryTestFile old_dat;
    SaveTableHeaders(old_dat, header, fields);
    const TRecordLayout old_layout = *TRecordLayout::Compute(fields, version);
    std::vector<std::vector<uint8_t>> records;
    for (int r = 0; r < 3; ++r) {
      std::vector<uint8_t> record(static_cast<size_t>(old_layout.RecordSize()), 0);
      for (int32_t b = 0; b < old_layout.DataSize(); ++b) record[static_cast<size_t>(b)] = static_cast<uint8_t>(r * 31 + b);
      old_layout.SetRecordId(record.data(), static_cast<uint32_t>(100 + r));
      // The pattern shifts with the record number, so null bits taken from the wrong record or
      // field do not match.
      for (int32_t f = 0; f < 9; ++f) old_layout.SetNull(record.data(), f, (f + r) % 3 == 0);
      // Placeholder text, not the CRC of the data, so that a text carried over can be told from
      // one computed anew.
      stored::PutShortString(record.data(), static_cast<size_t>(old_layout.CrcOffset()), 13, "crc" + std::to_string(r));
      old_dat.bytes().insert(old_dat.bytes().end(), record.begin(), record.end());
      records.push_back(std::move(record));
    }
    const TTableFile old_table = OpenTable(old_dat, "T", true);

    TMemoryTestFile new_dat;
    // The converted file needs 2687 bytes of headers and 3 * 68 of records, 2891 in all. The 5000
    // bytes are more than that, so leftovers at the end would show in the size.
    new_dat.bytes().assign(5000, 0xEE);  // whatever stood there goes
    const TTableFile converted = WriteConvertedTable(old_dat, old_table, new_dat);
    // Opened as not writable on purpose: a writable open would cut a longer file to size and hide
    // a tail that the conversion left behind.
    const TTableFile reread = OpenTable(new_dat, "T", false);
    EXPECT_EQ(new_dat.bytes().size(), static_cast<size_t>(TableFileSize(reread, 3))) << version;
    EXPECT_EQ(reread.Header.Version, internalCurrentVersion);
    TTableHeader expected = header;
    expected.Version = internalCurrentVersion;
    EXPECT_EQ(reread.Header, expected);
    EXPECT_EQ(reread.Fields, fields);
    EXPECT_EQ(reread.HeaderSize, converted.HeaderSize);
    const TRecordLayout& layout = reread.Layout;
    EXPECT_EQ(layout.NullBytes(), 2);
    for (int r = 0; r < 3; ++r) {
      // The size of a file with r records is also the offset at which record r starts, counting
      // from 0.
      const uint8_t* now = new_dat.bytes().data() + TableFileSize(reread, r);
      const uint8_t* was = records[static_cast<size_t>(r)].data();
      EXPECT_EQ(std::memcmp(now, was, static_cast<size_t>(layout.DataSize())), 0) << version;
      EXPECT_EQ(layout.RecordId(now), static_cast<uint32_t>(100 + r));
      for (int32_t f = 0; f < 9; ++f) EXPECT_EQ(layout.IsNull(now, f), old_layout.IsNull(was, f));
      const std::string text = *stored::GetShortString(now, static_cast<size_t>(layout.CrcOffset()), 13);
      EXPECT_EQ(text, encrypted ? "crc" + std::to_string(r)
                                : CrcText(was, static_cast<size_t>(layout.DataSize())));
    }
  }
}

// The corruption handler has to come before the one for Exception, which would otherwise catch
// that error too and report it as a mere difference in wording.
void ExpectMessage(TMemoryTestFile& dat, const std::string& message) {
  try {
    OpenTable(dat, "Accounts", true);
    ADD_FAILURE() << message;
  } catch (const ETableCorrupted&) {
    ADD_FAILURE() << "corruption instead of: " << message;
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

TEST(TableFileTest, VersionsOutOfRange) {
  TMemoryTestFile dat;
  TTableHeader header;
  SaveTableHeaders(dat, header, {});
  // Above the current 4.5 but within the tolerance of detection, which reaches to 4.501. The file
  // is thus read in the current layout and refused for its version. Two decimals make both numbers
  // in the message read 4.50.
  stored::Put<double>(dat.bytes().data(), 268, 4.5005);
  ExpectMessage(dat,
                "Error in TQuorDataManager.OpenTable - Invalid db engine version in file "
                "Accounts.dat (version = 4.50, internalCurrentVersion = 4.50) !");

  TMemoryTestFile old;
  header.Version = 2.0;
  SaveTableHeaders(old, header, {});
  stored::Put<double>(old.bytes().data(), 40, 0.5);
  ExpectMessage(old, "Error opening table - invalid version = 0.5");
  // A NaN compares false with every bound, so a check written only as "below the lowest" or "above
  // the highest" would let it through.
  stored::Put<double>(old.bytes().data(), 40, std::numeric_limits<double>::quiet_NaN());
  ExpectMessage(old, "Error opening table - invalid version = NAN");
  stored::Put<double>(old.bytes().data(), 40, 7.0);
  ExpectMessage(old,
                "Error in TQuorDataManager.OpenTable - Invalid db engine version in file "
                "Accounts.dat (version = 7.00, internalCurrentVersion = 4.50) !");
}

// A sound file with two fields and one record, and its mutations.
class CorruptTableTest : public ::testing::Test {
 protected:
  // Keeps a copy of the intact bytes for ExpectCorrupted to restore. A record is 7 + 8 bytes of
  // data and a tail of 32, which gives the 47 added here.
  void SetUp() override {
    fields_ = {MakeFieldHeader("Name", ftString, 6, false),
               MakeFieldHeader("Stamp", ftDateTime, 0, false)};
    TTableHeader header = HeaderFor(fields_, version_);
    header.RecordCount = 1;
    SaveTableHeaders(dat_, header, fields_);
    dat_.bytes().resize(dat_.bytes().size() + 47);
    sound_ = dat_.bytes();
  }

  // Expects the damage to be reported at the given file offset, then restores the sound bytes,
  // also after a failed expectation, so that each mutation starts from an intact file.
  void ExpectCorrupted(int64_t offset) {
    try {
      OpenTable(dat_, "T", true);
      ADD_FAILURE() << "accepted, offset " << offset;
    } catch (const ETableCorrupted& e) {
      EXPECT_EQ(e.Offset(), offset);
      EXPECT_NE(e.Message().find("\"test.dat\" is corrupted"), std::string::npos) << e.Message();
    }
    dat_.bytes() = sound_;
  }

  double version_ = internalCurrentVersion;
  std::vector<TFieldHeader> fields_;
  TMemoryTestFile dat_;
  std::vector<uint8_t> sound_;
};

TEST_F(CorruptTableTest, BadCountsTypesAndWidths) {
  uint8_t* b = dat_.bytes().data();
  const size_t f1 = 284 + 267;  // second field header
  auto mutate = [&](auto change, int64_t offset) {
    // Restoring the bytes may move the buffer, so the pointer is fetched again. The changes
    // capture b by reference and see the new value.
    b = dat_.bytes().data();
    change();
    ExpectCorrupted(offset);
  };
  // A bad field count is reported at 284, where the field headers begin, not at 260, where the
  // count is stored. Three fields would need 284 + 3 * 267 = 1085 bytes, more than the file's 865.
  mutate([&] { stored::Put<int32_t>(b, 260, -1); }, 284);
  mutate([&] { stored::Put<int32_t>(b, 260, 3); }, 284);
  mutate([&] { stored::Put<int32_t>(b, 260, 0x7FFFFFFF); }, 284);
  mutate([&] { stored::Put<int32_t>(b, 264, -5); }, 264);
  mutate([&] { stored::Put<int32_t>(b, 264, 3); }, 264);  // two records past the one held
  mutate([&] { stored::Put<int32_t>(b, 264, 0x7FFFFFFF); }, 264);
  mutate([&] { b[277] = 4; }, 277);
  // MakeFieldHeader turns ftAutoInc into ftInteger, so the type is not valid in a stored field
  // header.
  mutate([&] { b[f1 + 256] = ftAutoInc; }, static_cast<int64_t>(f1 + 256));
  mutate([&] { b[f1 + 256] = 200; }, static_cast<int64_t>(f1 + 256));
  // The width has to fit the type: ftDateTime takes 8 bytes, and a string needs at least 1 for its
  // terminator.
  mutate([&] { stored::Put<int32_t>(b, f1 + 259, 4); }, static_cast<int64_t>(f1 + 259));
  mutate([&] { stored::Put<int32_t>(b, 284 + 259, 0); }, 284 + 259);
  mutate([&] { stored::Put<int32_t>(b, 284 + 259, -7); }, 284 + 259);
  mutate([&] { stored::Put<int32_t>(b, 284 + 259, 0x7FFFFFFF); }, 284 + 259);
}

TEST_F(CorruptTableTest, NameLengthBeyondItsSlot) {
  // The current layout's 256-byte slot holds any length byte; an old
  // layout's 24-byte one does not.
  TMemoryTestFile old;
  TTableHeader header = HeaderFor(fields_, 2.0);
  SaveTableHeaders(old, header, fields_);
  // The slot's 24 bytes include the length byte, so 23 is the longest name and 24 the first length
  // refused.
  old.bytes()[4] = 24;
  try {
    OpenTable(old, "T", true);
    ADD_FAILURE();
  } catch (const ETableCorrupted& e) {
    EXPECT_EQ(e.Offset(), 4);
  }
  // Writing the headers again puts back the length byte at offset 4; otherwise the first damage
  // would be reported instead of the second.
  SaveTableHeaders(old, header, fields_);
  old.bytes()[56] = 21;  // field name slot holds 20
  try {
    OpenTable(old, "T", true);
    ADD_FAILURE();
  } catch (const ETableCorrupted& e) {
    EXPECT_EQ(e.Offset(), 56);
  }
}

// Every prefix of a sound file's headers is refused with the corruption
// error (or, for the few lengths whose guessed version is out of range, a
// version message), and none is read past its end. A cut inside the records
// opens: only the records cut fail, when read.
TEST_F(CorruptTableTest, EveryTruncationOfTheHeadersIsRefused) {
  for (double version : {internalCurrentVersion, 2.0}) {
    TMemoryTestFile dat;
    TTableHeader header = HeaderFor(fields_, version);
    header.RecordCount = 1;
    SaveTableHeaders(dat, header, fields_);
    const size_t headers = dat.bytes().size();
    dat.bytes().resize(dat.bytes().size() + 47);
    const auto sound = dat.bytes();
    for (size_t length = 0; length < sound.size(); ++length) {
      // Each prefix is taken from the intact copy, so nothing an earlier open did to the file
      // carries over. The headers take 818 bytes in the current layout and 120 in version 2.0.
      dat.bytes().assign(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(length));
      if (length < headers) {
        EXPECT_THROW(OpenTable(dat, "T", true), Exception) << version << " " << length;
      } else {
        // This includes the length at which the record is missing entirely: a file one record
        // short still opens with its count unchanged, while BadCountsTypesAndWidths shows that one
        // two records short is refused.
        EXPECT_EQ(OpenTable(dat, "T", true).Header.RecordCount, 1) << version << " " << length;
      }
    }
    dat.bytes() = sound;
    EXPECT_NO_THROW(OpenTable(dat, "T", true));
  }
}

}  // namespace
}  // namespace vl
