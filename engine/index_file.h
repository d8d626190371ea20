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
// is rebuilt. Before the first record change after the file was current,
// the data manager marks it stale on disk (MarkIndexesStale, synced), so
// that records reaching the .dat file while the header still carries the
// file's counter never leave arrays that are taken for current. Loaded
// arrays of a current file are used when each holds every record once
// (TTableIndexes::AddLoadedIndex): opening reads no record; the key order
// of stored arrays is the repair's business.
//
// A missing, short or inconsistent file is not an error: the automatic
// record-id index (and, when the lost file had more than one "@" index, the
// automatic per-field indexes) is recreated, every index sorted, and the
// file rewritten unless the table is read-only. The user-defined indexes
// the file held are gone; the load report says so, so that the
// application can add them back.
//
// Thread use: under the data manager's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// What LoadIndexes found.
struct TIndexLoadReport {
  // The stored arrays were current and taken (no record was read).
  bool ArraysCurrent = false;
  // The file could not be read (missing, too short or a bad header) and
  // only the automatic indexes were made again: every user-defined index
  // it held is lost.
  bool Rebuilt = false;
  // Of a rebuilt file: the user-defined indexes named by the headers read
  // before the damage, and the number of stored headers not read at all.
  std::vector<std::string> LostIndexNames;
  int32_t UnreadHeaders = 0;
};

// Reads the file into indexes (emptied first). Returns the file header as
// it now stands (after a rebuild, the one SaveIndexes wrote, or the table's
// counter and version when it could not write); report, when given, hears
// what was found.
TIndexFileHeader LoadIndexes(TAbstractFile& idx, const TTableFile& table, TTableIndexes& indexes,
                             bool read_only, TIndexLoadReport* report = nullptr);

// Writes, and syncs, a counter into the stored header that the table's
// counter cannot reach before the next SaveIndexes: the arrays read as
// stale from now on. For a writable table about to change its records.
void MarkIndexesStale(TAbstractFile& idx, const TTableFile& table);

// Writes the whole file for the table's current counter; file_header gets
// the counter and count written (its Version is kept and written).
void SaveIndexes(TAbstractFile& idx, const TTableFile& table, TTableIndexes& indexes,
                 TIndexFileHeader& file_header);

// SaveIndexes when the stored counter differs from the table's (a file of
// less than 16 bytes counts as differing).
void SaveIndexesIfChanged(TAbstractFile& idx, const TTableFile& table, TTableIndexes& indexes,
                          TIndexFileHeader& file_header);

}  // namespace vl
