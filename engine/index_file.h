// The .idx file of a table: its index definitions and, beside them, the
// sorted record-number arrays, so that opening a table need not sort every
// index again.
//
// Layout (little-endian, numbers int32 unless stated):
//   header, 16 bytes   ChangeCounter: the table's counter the arrays belong
//                      to; IndexCount; Version (double)
//   IndexCount index headers, each:
//                      name, length-prefixed: 21 bytes when the table's
//                      version is at most 4.499, else 256; FieldCount;
//                      FieldNumbers (FieldCount x 4, -1 the record id);
//                      AscendingBits, CaseInsensitiveBits ((FieldCount + 7)
//                      / 8 bytes each); AllCaseInsensitive (1);
//                      AllDescending (1); IndexOptions (1; only in tables
//                      past version 2.2, whose reader expects it)
//   arrays             when the table has records: IndexCount x RecordCount
//                      x 4 bytes, each index's record numbers in key order,
//                      in header order
// The file ends after the last array. Temporary indexes ("$" names) are
// never stored.
//
// Crash safety: SaveIndexes first writes a counter that cannot match the
// table's, then the headers and arrays, cuts the file, flushes, and writes
// the real counter last; a file torn anywhere in between reads as stale and
// is rebuilt. Loaded arrays are used only when each holds every record once
// in key order (TTableIndexes::AddLoadedIndex).
//
// A missing, short or inconsistent file is not an error: the automatic
// record-id index (and, when the lost file had more than one "@" index, the
// automatic per-field indexes) is recreated, every index sorted, and the
// file rewritten unless the table is read-only.
//
// Thread use: under the data manager's lock.
#pragma once

#include <cstdint>

#include "base/abstract_file.h"
#include "engine/table_file.h"
#include "engine/table_indexes.h"

namespace vl {

inline constexpr int32_t kIndexFileHeaderSize = 16;

struct TIndexFileHeader {
  int32_t ChangeCounter = 0;
  int32_t IndexCount = 0;
  double Version = internalCurrentVersion;
};

// Reads the file into indexes (emptied first). Returns the file header as
// it now stands (after a rebuild, the one SaveIndexes wrote, or the table's
// counter and version when it could not write).
TIndexFileHeader LoadIndexes(TAbstractFile& idx, const TTableFile& table, TTableIndexes& indexes,
                             bool read_only);

// Writes the whole file for the table's current counter; file_header gets
// the counter and count written (its Version is kept and written).
void SaveIndexes(TAbstractFile& idx, const TTableFile& table, TTableIndexes& indexes,
                 TIndexFileHeader& file_header);

// SaveIndexes when the stored counter differs from the table's (a file of
// less than 16 bytes counts as differing).
void SaveIndexesIfChanged(TAbstractFile& idx, const TTableFile& table, TTableIndexes& indexes,
                          TIndexFileHeader& file_header);

}  // namespace vl
