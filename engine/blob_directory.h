// TBLOBDirectory: the BLOB directory of one open table (its .bif file) held
// in memory: one row per (record, BLOB field) with the block runs of the
// .bdf file that hold the value, the list of free runs, and the map from
// physical record number to the record's first row. Values themselves are
// coded by blob_value.h and written through the table's write log.
//
// .bif file (tables from version 1.249 on; older ones hold the plain image
// without the size):
//   offset size
//        0    4  size of the uncompressed image (int32)
//        4  ...  the image, compressed with compression type 1
// Image:
//   offset size  TBLOBFileHeader (24 bytes)
//        0    4  BlockSize       bytes per .bdf block (> 0)
//        4    4  FreePartCount   entries of the free list
//        8    4  BLOBFieldCount  BLOB fields of the table
//       12    4  RecordCount     records that have rows
//       16    8  Version         double
//   24: RecordCount x BLOBFieldCount rows of 32 bytes (base/blob_headers_
//   array.h), record by record; then each row's part list (PartCount x 8
//   bytes at its PartListOffset); then the free list, FreePartCount x 8
//   bytes, which ends the image.
//
// Everything loaded is checked (counts, offsets and runs inside the image,
// block size, stored sizes covered by the runs) and a bad value raises
// ETableCorrupted naming the .bif file.
//
// Ownership: owns the rows and lists; files are the caller's.
// Thread use: under the data manager's lock.
//
// Invariants:
//   1. map_.size() == header.RecordCount; record r's rows are
//      map_[r] .. map_[r] + BLOBFieldCount - 1, all below rows_.Count().
//   2. Every run of a row or of the free list lies below BlockTotal().
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/abstract_file.h"
#include "base/blob_headers_array.h"
#include "base/blob_parts_array.h"
#include "engine/blob_deflater.h"

namespace vl {

inline constexpr int32_t kBLOBFileHeaderSize = 24;
// The oldest format whose .bif is compressed.
inline constexpr double kCompressedBLOBDirectoryVersion = 1.249;

struct TBLOBFileHeader {
  int32_t BlockSize = 512;
  int32_t FreePartCount = 0;
  int32_t BLOBFieldCount = 0;
  int32_t RecordCount = 0;
  double Version = 4.5;

  static TBLOBFileHeader LoadFrom(const uint8_t* p);
  void StoreTo(uint8_t* p) const;
};

class TBLOBDirectory {
 public:
  // Largest block size accepted from a file.
  static constexpr int32_t kMaxBlockSize = 1 << 24;

  TBLOBFileHeader& Header() { return header_; }
  const TBLOBFileHeader& Header() const { return header_; }
  int32_t BlockTotal() const { return rows_.BlockTotal(); }
  void SetBlockTotal(int32_t blocks) { rows_.SetBlockTotal(blocks); }

  // An empty directory for a table of blob_field_count BLOB fields.
  void Reset(int32_t block_size, int32_t blob_field_count, double version);

  // Reads the .bif file of a table of that version with blob_field_count
  // BLOB fields; then the block total is the .bdf size / BlockSize, and
  // every run must lie below it.
  void Load(TAbstractFile& bif, double table_version, int32_t blob_field_count,
            int64_t bdf_size, std::string_view table_name);
  // Writes the .bif file (compressed image, cut to its size), in pieces as
  // the image is packed: neither the image nor its packed form is held
  // whole. With no
  // records left the free list is dropped and bdf (when given) cut to 0.
  // The rows in memory are compacted to the stored order: row numbers
  // taken from RowOf before a save are stale after it.
  void Save(TAbstractFile& bif, TAbstractFile* bdf);

  int32_t RecordCount() const { return header_.RecordCount; }
  // The row of BLOB field j (0-based among the BLOB fields) of rec_no.
  int32_t RowOf(int32_t rec_no, int32_t j) const;
  TBLOBHeader& Row(int32_t row) { return rows_[row]; }
  TBLOBPartList& Parts(int32_t row) { return rows_.PartList(row); }
  const TtvBLOBPartsArray& FreeParts() const { return free_; }

  // Appends the zeroed rows of a new record ("TQuorDataManager.
  // tvAddBLOBRecord - blobMap.ItemCount <> blobFileHeader.RecordCount" when
  // the map and the count disagree).
  void AddRecord();
  // Frees the record's values and moves the last record's rows into its
  // place (the rows themselves, so that they stay in record order).
  void DeleteRecord(int32_t rec_no);
  // Returns a row's runs to the free list and empties it.
  void DeleteValue(int32_t row);
  // Gives the row `blocks` blocks: from the free list, last entry first,
  // then one new run at the end of the .bdf file. The row's old runs are
  // dropped without being freed: the old value stays readable on disk
  // until the directory naming the new one is written.
  void Allocate(int32_t row, int32_t blocks);

 private:
  // Puts the rows in record order and drops the abandoned ones.
  void Compact();

  TBLOBFileHeader header_;
  TtvBLOBHeadersArray rows_;
  TtvBLOBPartsArray free_;
  std::vector<int32_t> map_;
  std::unique_ptr<TBLOBDeflater> deflater_;
};

}  // namespace vl
