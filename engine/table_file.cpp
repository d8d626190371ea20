/*
 * Reads, checks and writes the front part of a table's .dat file, and copies an older table record
 * by record into the current format. Opening keeps a fixed order: detect the version, decode the
 * table header with it, test the header's values, then read the field headers and compute the
 * record layout, each step relying on the checks before it. The version picks the header sizes and
 * so the offsets that follow. Conversion starts from the result of an open and only reads the
 * source.
 */
#include "engine/table_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "engine/record_cipher.h"
#include "engine/stored_bytes.h"
#include "engine/table_corruption.h"
#include "platform/exception.h"
#include "platform/number_text.h"

namespace vl {

namespace {

// Both must equal the version offsets of kOldTable and kNewTable in engine/table_header.cpp, since
// detection reads the Double before a layout is known.
constexpr int64_t kOldVersionOffset = 40;
constexpr int64_t kNewVersionOffset = 268;
constexpr double kGuessedVersion = 2.1;
constexpr int32_t kMaxCompressionLevel = 3;

// Reads exactly count bytes at offset, or raises that the file ends early.
void ReadAt(TAbstractFile& dat, int64_t offset, void* buffer, int64_t count, int64_t file_size,
            std::string_view what) {
  if (offset + count > file_size) {
    RaiseTableCorrupted(dat.FileName(), offset, std::string(what) + " cut short");
  }
  dat.SetPosition(offset);
  if (dat.Read(buffer, count) != count) RaiseShortRead(dat, offset, std::string(what) + " cut short");
}

// Two decimals with '.', whatever the process locale says.
std::string FixedTwo(double value) {
  // The largest double has 309 digits before the point, so with sign, point and two decimals it
  // needs 313 characters and the conversion cannot run out of room.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return std::string(text, result.ptr);
}

}  // namespace

// The old place is tried first. In a current-layout file offset 40 lies inside the name slot,
// where a record-id name of up to 35 bytes leaves zeros, so the Double reads as 0 and offset 268
// decides. A stored 1.05 fails the first range and, unless offset 268 happens to match, gives 2.1;
// that selects the old layout, from which OpenTable then reads the real 1.05.
double DetectTableVersion(TAbstractFile& dat) {
  const int64_t size = dat.GetSize();
  double version = 0;
  ReadAt(dat, kOldVersionOffset, &version, sizeof version, size, "table header");
  if (version > 1.11 && version < 4.501) return version;
  // A file that ends inside the Double cannot be of the current layout.
  if (size >= kNewVersionOffset + 8) {
    double stored = 0;
    ReadAt(dat, kNewVersionOffset, &stored, sizeof stored, size, "table header");
    if (stored > 4.499 && stored < 4.501) return stored;
  }
  return kGuessedVersion;
}

TTableHeader LoadTableHeader(TAbstractFile& dat, double version) {
  std::vector<uint8_t> bytes(static_cast<size_t>(TableHeaderSize(version)));
  ReadAt(dat, 0, bytes.data(), static_cast<int64_t>(bytes.size()), dat.GetSize(),
         "table header");
  return DecodeTableHeader(bytes, version, dat.FileName(), 0);
}

void SaveTableHeaders(TAbstractFile& dat, const TTableHeader& header,
                      std::span<const TFieldHeader> fields) {
  // The count goes into the header while the span sets how many field headers are written; if they
  // differed, a reader would look for record 0 at the wrong offset.
  if (header.FieldCount < 0 || static_cast<size_t>(header.FieldCount) != fields.size()) {
    throw Exception("Error in TQuorDataManager.SaveTableHeaders - pFieldHeader 0 pointer!");
  }
  const size_t table_size = static_cast<size_t>(TableHeaderSize(header.Version));
  const size_t field_size = static_cast<size_t>(FieldHeaderSize(header.Version));
  std::vector<uint8_t> bytes(table_size + field_size * fields.size());
  EncodeTableHeader(header, std::span(bytes).first(table_size));
  for (size_t i = 0; i < fields.size(); ++i) {
    EncodeFieldHeader(fields[i], header.Version,
                      std::span(bytes).subspan(table_size + i * field_size, field_size));
  }
  dat.SetPosition(0);
  dat.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

TTableFile OpenTable(TAbstractFile& dat, std::string_view table_name, bool trim) {
  TTableFile table;
  const double detected = DetectTableVersion(dat);
  table.Header = LoadTableHeader(dat, detected);
  TTableHeader& header = table.Header;

  // The header's own version decides from here on. Detection only accepts
  // versions whose layout is the one just read, so both agree.
  const double version = header.Version;
  // Written as a negation because every ordered comparison with NaN is false, so NaN is refused
  // here too.
  if (!(version >= 1)) {
    throw Exception("Error opening table - invalid version = " + FloatToStr(version));
  }
  if (version > internalCurrentVersion) {
    throw Exception(std::string("Error in TQuorDataManager.OpenTable - Invalid db engine ") +
                    "version in file " + std::string(table_name) + ".dat (version = " +
                    FixedTwo(version) + ", internalCurrentVersion = " +
                    FixedTwo(internalCurrentVersion) + ") !");
  }
  // The header was decoded by detected, but the field headers are located by version. A Double of
  // 4.495 at offset 40 selects the 284-byte layout, whose own Version at 268 could still be 3;
  // going on would look for field headers at 56.
  if (UsesOldTableHeader(detected) != UsesOldTableHeader(version)) {
    RaiseTableCorrupted(dat.FileName(), 0, "version " + FloatToStr(version) +
                                               " does not match the header layout");
  }
  if (header.RecordIdFieldName.empty()) header.RecordIdFieldName = "id";
  if (header.BLOBCompression > kMaxCompressionLevel) {
    RaiseTableCorrupted(dat.FileName(), TableHeaderSize(version) - 7,
                        "BLOB compression " + std::to_string(header.BLOBCompression));
  }

  const int64_t file_size = dat.GetSize();
  const int64_t field_size = FieldHeaderSize(version);
  const int64_t fields_offset = TableHeaderSize(version);
  // Dividing the remaining bytes bounds the count before it sizes the buffer. A version 4.5 file
  // of 1000 bytes has room for (1000 - 284) / 267 = 2 fields, so a count of 3 is refused.
  if (header.FieldCount < 0 ||
      header.FieldCount > (file_size - fields_offset) / field_size) {
    RaiseTableCorrupted(dat.FileName(), fields_offset,
                        "field count " + std::to_string(header.FieldCount) +
                            " beyond the end of the file");
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(field_size * header.FieldCount));
  ReadAt(dat, fields_offset, bytes.data(), static_cast<int64_t>(bytes.size()), file_size,
         "field headers");
  table.Fields.reserve(static_cast<size_t>(header.FieldCount));
  for (int32_t i = 0; i < header.FieldCount; ++i) {
    const int64_t at = field_size * i;
    table.Fields.push_back(DecodeFieldHeader(
        std::span(bytes).subspan(static_cast<size_t>(at), static_cast<size_t>(field_size)),
        version, dat.FileName(), fields_offset + at));
  }
  table.HeaderSize = fields_offset + static_cast<int64_t>(bytes.size());

  auto layout = TRecordLayout::Compute(table.Fields, version);
  if (!layout) {
    RaiseTableCorrupted(dat.FileName(), fields_offset, "record layout too large");
  }
  table.Layout = std::move(*layout);

  // A file cut within its last record still opens: that record fails when
  // it is read, the others read as they are. A count beyond that is no cut
  // but a damaged header.
  if (header.RecordCount < 0 ||
      header.RecordCount > (file_size - table.HeaderSize) / table.Layout.RecordSize() + 1) {
    // With 250 bytes after the headers and records of 100 bytes, a count of 3 passes and 4 ends
    // here. The offset reported is that of RecordCount in either layout.
    RaiseTableCorrupted(dat.FileName(), UsesOldTableHeader(version) ? 32 : 264,
                        "record count " + std::to_string(header.RecordCount) +
                            " beyond the records the file holds");
  }
  const int64_t expected = TableFileSize(table, header.RecordCount);
  // This can only shorten: a file cut within its last record is below expected and keeps its
  // length.
  if (trim && file_size > expected) dat.SetSize(expected);
  return table;
}

TTableFile WriteConvertedTable(TAbstractFile& source, const TTableFile& table,
                               TAbstractFile& target) {
  TTableFile converted;
  converted.Header = table.Header;
  converted.Header.Version = internalCurrentVersion;
  converted.Fields = table.Fields;
  auto layout = TRecordLayout::Compute(converted.Fields, internalCurrentVersion);
  if (!layout) RaiseTableCorrupted(source.FileName(), 0, "record layout too large");
  converted.Layout = std::move(*layout);
  // Must match what SaveTableHeaders writes for version 4.5. Three fields give 284 + 3 * 267 =
  // 1085, against 56 + 3 * 32 = 152 in the old layout, so records move even when their own layout
  // is the same.
  converted.HeaderSize = kTableHeaderSize + int64_t{kFieldHeaderSize} * converted.Header.FieldCount;
  SaveTableHeaders(target, converted.Header, converted.Fields);

  const TRecordLayout& from = table.Layout;
  const TRecordLayout& to = converted.Layout;
  std::vector<uint8_t> old_record(static_cast<size_t>(from.RecordSize()));
  std::vector<uint8_t> new_record(static_cast<size_t>(to.RecordSize()));
  // The target's count, because an old record may hold more: with 10 fields, 2 of the 8 old null
  // bytes are taken.
  const auto null_bytes = static_cast<size_t>(to.NullBytes());
  for (int32_t r = 0; r < table.Header.RecordCount; ++r) {
    source.SetPosition(TableFileSize(table, r));
    source.ReadBuffer(old_record.data(), from.RecordSize());
    // The buffer is reused, so bytes the copies below do not cover must not keep values of the
    // previous record.
    std::fill(new_record.begin(), new_record.end(), uint8_t{0});
    // The data part and the record id lie alike in both layouts.
    std::memcpy(new_record.data(), old_record.data(),
                static_cast<size_t>(from.DataSize() + TRecordLayout::kRecordIdSize));
    std::memcpy(new_record.data() + to.NullOffset(), old_record.data() + from.NullOffset(),
                null_bytes);
    // An enciphered record keeps its text (its data part is unchanged and
    // not readable here); a plain one gets the text every record written
    // now carries.
    if (table.Header.Encrypted != 0) {
      std::memcpy(new_record.data() + to.CrcOffset(), old_record.data() + from.CrcOffset(),
                  TRecordLayout::kCrcSlotSize);
    } else {
      ChangeBufferEncryption(nullptr, new_record.data(), to, true);
    }
    target.SetPosition(TableFileSize(converted, r));
    target.WriteBuffer(new_record.data(), to.RecordSize());
  }
  // The zero-length write makes the cut at the end of the last record, so longer earlier content
  // of target leaves no tail.
  target.SetPosition(TableFileSize(converted, table.Header.RecordCount));
  target.Write(nullptr, 0);
  return converted;
}

// Serves as a record offset as well: record n starts where a file of n records would end.
int64_t TableFileSize(const TTableFile& table, int64_t record_count) {
  return table.HeaderSize + record_count * table.Layout.RecordSize();
}

}  // namespace vl
