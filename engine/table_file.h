// The header part of a table's .dat file as the data manager reads and
// writes it: the table header, the field headers after it, and the record
// layout they give. Records follow at HeaderSize with no gaps:
// record n starts at HeaderSize + n * RecordSize.
//
// Everything read is checked before it is used: a header or field header
// cut short, a version the engine cannot read, a count, type or width out of
// range, or a record count beyond the records the file holds raises
// ETableCorrupted (engine/table_corruption.h) or the engine's version
// messages; nothing is trusted to size an allocation first.
//
// Ownership: the functions work on a file the caller holds open.
// Thread use: under the data manager's lock.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/abstract_file.h"
#include "engine/field_header.h"
#include "engine/record_layout.h"
#include "engine/table_header.h"

namespace vl {

struct TTableFile {
  TTableHeader Header;
  std::vector<TFieldHeader> Fields;
  TRecordLayout Layout;
  int64_t HeaderSize = 0;  // file offset of record 0
};

// The version a .dat file was written with, from the Double at offset 40
// (old layout, when 1.11 < v < 4.501) or else at offset 268 (current
// layout, when 4.499 < v < 4.501); 2.1 when neither says. A file shorter
// than the old header raises ETableCorrupted.
double DetectTableVersion(TAbstractFile& dat);

// The table header read from position 0 in the layout of version.
TTableHeader LoadTableHeader(TAbstractFile& dat, double version);

// Writes the table header and the field headers from position 0 in the
// layout of header.Version; header.FieldCount must equal the number of
// fields ("Error in TQuorDataManager.SaveTableHeaders - pFieldHeader 0
// pointer!" otherwise).
void SaveTableHeaders(TAbstractFile& dat, const TTableHeader& header,
                      std::span<const TFieldHeader> fields);

// Detects the version, reads the headers and computes the layout. An empty
// record-id field name reads as "id". With trim, a file longer than its
// records is cut back to them; a read-only table passes false and its file
// is left as it is. table_name names the table in the version messages:
//   "Error opening table - invalid version = <v>" (below 1, or not a number)
//   "Error in TQuorDataManager.OpenTable - Invalid db engine version in file
//    <table>.dat (version = <v>, internalCurrentVersion = 4.50) !"
TTableFile OpenTable(TAbstractFile& dat, std::string_view table_name, bool trim);

// Writes the table read from source (as OpenTable gave it) into target in
// the current format: the headers in the current layout with Version 4.5,
// then every record, re-laid where the layout changed (tables before 1.24
// keep 8 null bytes; the current layout keeps one bit per field). Data part,
// record id, null bits of every field and the CRC slot are kept. target is
// written from position 0 and cut after the last record; the caller writes
// it beside the old file and swaps the two, so that the old records are
// never overwritten in place. Returns the converted table.
TTableFile WriteConvertedTable(TAbstractFile& source, const TTableFile& table,
                               TAbstractFile& target);

// HeaderSize + record_count * RecordSize of a layout, in 64 bits.
int64_t TableFileSize(const TTableFile& table, int64_t record_count);

}  // namespace vl
