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
// Saving costs what changed, not the directory's size. The image is
// written through TPackedImage, so that only the segments holding changed
// bytes are packed and written again; and it is laid out so that a change
// stays where it is: a gap of zeros after the rows takes the rows of added
// records, a part list that no longer fits its place moves to the end of
// the lists (the old place is left unreferenced), and a deleted record's
// rows leave zeros behind. Any reader takes such an image as it takes one
// with no gaps, since it finds every list at its PartListOffset and the
// free list at the end. The image is laid out whole again when the gap is
// used up, the moved lists grow past a quarter of those laid out, or the
// stored layout is not known (a file written otherwise).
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
#include <span>
#include <string_view>
#include <vector>

#include "base/abstract_file.h"
#include "base/blob_headers_array.h"
#include "base/blob_parts_array.h"
#include "engine/packed_image.h"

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
  // Puts the rows in record order and drops the abandoned ones; true when
  // anything moved.
  bool Compact();

  // A part list's place in the stored image and the row it belongs to
  // (-1: left unreferenced).
  struct TListPlace {
    int32_t offset;
    int32_t row;
  };
  void ForgetLayout();
  // Row i as it is stored: no value leaves no size, and PartCount counts
  // its list.
  TBLOBHeader& SettleRow(int32_t i);
  // Lays the whole image out afresh: rows, gap, part lists in row order,
  // free list. Returns the image size.
  int64_t LayOut();
  // Places the part lists of the changed rows; false when the image must
  // be laid out whole instead.
  bool PlaceChangedLists();
  void TakeLayoutFromLoad(int64_t image_size);
  // The row whose list sits at offset gives it up (or, with new_row >= 0,
  // hands it to new_row); an unknown place makes the layout unknown.
  void MoveListPlace(int32_t offset, int32_t row, int32_t new_row);
  void RowChanged(int32_t row) {
    if (layout_known_) changed_rows_.push_back(row);
  }
  // Image bytes [begin, end) as the next save stores them.
  void FillImage(int64_t begin, int64_t end, uint8_t* out) const;
  int64_t ImageSize() const { return lists_end_ + int64_t{free_.Count()} * 8; }

  TBLOBFileHeader header_;
  TtvBLOBHeadersArray rows_;
  TtvBLOBPartsArray free_;
  std::vector<int32_t> map_;

  // The stored layout, while known.
  bool layout_known_ = false;
  int64_t lists_base_ = 0;       // first byte after the gap
  int64_t lists_end_ = 0;        // end of the lists: the free list follows
  int64_t laid_out_lists_ = 0;   // list bytes at the last whole layout
  int64_t stored_free_at_ = 0;   // where the stored free list starts
  int64_t stored_size_ = 0;      // the stored image's size
  std::vector<int32_t> capacity_;      // per row: parts its list's place holds
  std::vector<TListPlace> places_;     // by offset
  std::vector<int32_t> changed_rows_;  // since the last save
  bool free_changed_ = false;
  TPackedImage packed_;
};

}  // namespace vl
