// TtvBufferLogArray: a table's write-behind log. The table's data manager
// hands it every stored record image and every block run of stored BLOB data
// instead of writing them at once; the log writes everything in one pass,
// in logging order, when it is due (FlushIfDue) or when the table is flushed
// or closed (FlushBuffers). Until then the record cache reads a logged
// record's newest image from the log instead of the file.
//
// Entries hold bytes exactly as they are to be stored (enciphered when the
// table is encrypted).
//
// Ownership: owns its entries, their buffers and their part lists. The data
// and BLOB files are not owned: the data manager opens them, must keep them
// alive while the log refers to them, and repoints the log with SetFiles
// whenever it reopens them. Destroying the log drops unwritten entries; the
// owner flushes first.
// Thread use: none; every call comes from the data manager under its table
// lock.
//
// Invariants:
//   1. Entries are in logging order. A flush leaves the files as writing
//      them in that order would (for a record logged twice, the newest
//      image, which FindRecordBuffer returns), but writes only each
//      record's newest image, sorted by position with contiguous entries
//      joined into one write, and the BLOB runs likewise (in logging order
//      when two of them overlap): one sequential pass, in which each page
//      of the file below is written once.
//   2. newest_ maps every record number with a record entry to the index of
//      its newest one, and nothing else.
//   3. Every BLOB entry's runs cover no more bytes than its buffer holds
//      (checked when logged, so a flush can never be stuck on one).
//   4. A flush empties the log only after every entry was written in full;
//      a failed or short write raises and leaves every entry in place, so
//      a later flush writes them all again.
//
// Pointer invalidation: a pointer from FindRecordBuffer stays valid until
// the log is emptied (a flush or SetCount).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/blob_parts_array.h"
#include "base/buffers_array.h"

namespace vl {

class TAbstractFile;

// Entry kinds (DO NOT CHANGE).
inline constexpr uint8_t kLogEntryRecord = 0;
inline constexpr uint8_t kLogEntryBLOB = 1;

struct TBufferLogEntry {
  uint32_t Tick = 0;        // tick count (ms) when logged
  int32_t RecNo = -1;       // record entries: physical record number; BLOB: -1
  uint8_t Kind = kLogEntryRecord;
  int32_t BufferIndex = 0;  // index in the log's buffers
  std::unique_ptr<TtvBLOBPartsArray> Parts;  // BLOB entries: the runs to write
};

class TtvBufferLogArray {
 public:
  static constexpr int32_t kMaxEntries = 10000;
  static constexpr int32_t kMaxAgeMs = 1000;

  // data_offset: file offset of record 0 in the data file; block_size: bytes
  // per block of the BLOB file (BLOB entries need it positive). The byte
  // limit is a twentieth of the physical memory available now, plus one.
  TtvBufferLogArray(TAbstractFile* data_file, TAbstractFile* blob_file, int32_t block_size,
                    int64_t data_offset);
  TtvBufferLogArray(const TtvBufferLogArray&) = delete;
  TtvBufferLogArray& operator=(const TtvBufferLogArray&) = delete;

  void SetFiles(TAbstractFile* data_file, TAbstractFile* blob_file);
  // The BLOB file's block size, for BLOB entries logged from now on (a
  // table learns it when its BLOB directory is first loaded, before any
  // BLOB entry).
  void SetBlockSize(int32_t block_size) { block_size_ = block_size; }

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  int64_t Total() const { return buffers_.Total(); }
  int64_t MaxBytes() const { return max_bytes_; }

  // Logs a copy of size bytes of record, the stored image of record rec_no
  // (size > 0, rec_no >= 0).
  void AddEntry(const uint8_t* record, int32_t size, int32_t rec_no);
  // Logs stored BLOB data, taking the buffer over; at flush part j's blocks
  // are written at FirstBlock x block size from the running offset in data.
  // Runs that are negative or cover more than data holds are refused
  // (vl::Exception) and nothing is logged.
  void AddEntry(std::vector<uint8_t> data, std::span<const TBLOBPart> parts);

  // The newest logged image of rec_no, or nullptr.
  const uint8_t* FindRecordBuffer(int32_t rec_no) const;

  // Flushes when the log has entries and its buffers total MaxBytes or more,
  // or it holds kMaxEntries entries, or its oldest entry is older than
  // kMaxAgeMs. True when it flushed. Raises as FlushBuffers.
  bool FlushIfDue();
  // Writes every entry (invariant 1), then empties the log. A short
  // write raises vl::Exception and keeps every entry (invariant 4); so does
  // any exception of the files.
  void FlushBuffers();
  // Drops the newest entries down to count (0 <= count <= Count()) without
  // writing them; 0 empties the log.
  void SetCount(int32_t count);

 private:
  void ReserveOneMore();
  struct TWriteRun;
  void WriteRuns(TAbstractFile* file, const std::vector<TWriteRun>& runs, bool records);
  void CheckBLOBParts(const char* method, const TtvBLOBPartsArray& parts, size_t data_size) const;

  TAbstractFile* data_file_;
  TAbstractFile* blob_file_;
  int32_t block_size_;
  int64_t data_offset_;
  int64_t max_bytes_;
  std::vector<TBufferLogEntry> entries_;
  TtvBuffersArray buffers_;
  std::unordered_map<int32_t, int32_t> newest_;  // record number -> entry index
  std::vector<uint8_t> staging_;                 // joined runs of one write
};

}  // namespace vl
