// TQuorDataManager: the storage manager of one open table, shared by every
// dataset that opens the same table of the same database. It owns the
// table's four files (.dat records, .idx indexes, .bif BLOB directory, .bdf
// BLOB blocks, all opened through the database's TTableFileHost), the
// headers and record layout, the record cache, the write-behind log, the
// indexes and the BLOB directory.
//
// Writing. Every record and BLOB change goes to the record cache (plain)
// and to the write log (as stored: a record with the CRC text of its data,
// enciphered for encrypted tables; record_cipher.h). The
// log reaches the files when it is due (its entry, byte or age limit),
// checked after every change (a dataset's Post and Delete check before
// theirs instead, so that a failed write leaves nothing of the change) and
// by FlushDueDataManagers, which the application's idle timer calls; and
// in full by FlushBuffers and at close.
// The BLOB directory and the header that make flushed records count are
// written after a log flush at most once a second during a burst of
// changes (the log flushes far more often), and when writing them took
// long (a large table's whole directory is rebuilt and packed), not before
// five times that duration has passed, so that a burst spends at most a
// fifth of its time on them.
//
// Commits. That throttle only bounds the work of a burst; it never delays
// durability. A command that changes the tables ends with
// CommitDataManagers (through TQuorDatabase::CommitChanges): every table of
// the database is flushed in full and the store commits once, synced,
// before the command returns. FlushDueDataManagers, the idle timer's call,
// commits every table that changed since its last commit the same way,
// whatever the log's limits and whatever writing the headers costs.
//
// Failures. Once a write, growth, sync or journal step of the store of the
// table's files failed, the store takes nothing more until it is opened
// again: every change and flush here raises its refusal before doing
// anything (the disk's cause stays in LastDiskError, store/disk_file.h), so
// that a command stops at the first failure instead of going on over a log
// that can no longer drain. DiscardDataManagerChanges then gives up the
// changes since the last commit, in memory too (ReloadLastCommit).
//
// Crash safety of a flush, in this order:
//   1. the logged records and BLOB blocks are written;
//   2. the BLOB directory (.bif) is written;
//   3. the table header with the new record count and change counter is
//      written, and the .dat file set to its records' size;
//   4. (full flush) the files are synced.
// A crash before 3 leaves the old header: no record slot it counts was left
// unwritten. The .idx file is written by its own rule (engine/index_file.h);
// before the first record change after it was written it is marked stale
// on disk, so that arrays taken at open (without reading any record) always
// describe the records as stored.
//
// Ownership: the registry (tvGetDataManager) owns every data manager; a
// manager is freed when its last dataset disconnects or by
// tvFreeDataManager. The host outlives the managers of its tables.
// Thread use: the engine's operations run under the session lock; each
// manager also has a re-entrant lock of its own taken by its operations;
// lock order: session, registry, table.
//
// Invariants while Active():
//   1. The record cache, the log and the index arrays all count
//      Header().RecordCount records.
//   2. With BLOB fields, once the BLOB directory is loaded it has a row
//      set for each record (after FixBLOBRecordCount at its load); it is
//      loaded before the record count first changes after the open, and
//      one never loaded is never written.
//   3. cipher_ is set exactly when the table is encrypted.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/buffer_log_array.h"
#include "base/records_array.h"
#include "base/records_owner.h"
#include "engine/blob_deflater.h"
#include "engine/blob_directory.h"
#include "engine/blob_value.h"
#include "engine/index_file.h"
#include "engine/record_cipher.h"
#include "engine/table_client.h"
#include "engine/table_file.h"
#include "engine/table_file_host.h"
#include "engine/table_indexes.h"
#include "platform/field_def.h"
#include "platform/index_def.h"
#include "platform/stream.h"

namespace vl {

class TBLOBValueVisitor;

// ActivateTable statuses (ConnectDataset returns them). A table opens
// before its BLOB directory is read: kTableBLOBsUnreadable comes only from
// an open that reads it at once (repair mode, a table to be converted);
// otherwise the first use of a damaged directory raises the same message
// as the dataset gives for that status.
inline constexpr int32_t kTableOpened = 0;
inline constexpr int32_t kTableMissing = -1;
inline constexpr int32_t kTablePasswordCancelled = -2;
inline constexpr int32_t kTableWrongPassword = -3;
inline constexpr int32_t kTableFileFailed = -4;
inline constexpr int32_t kTableBLOBsUnreadable = -5;

class TQuorDataManager final : public TRecordsOwner, public TIndexRecords {
 public:
  TQuorDataManager(std::string_view table_name, TTableFileHost& host);
  ~TQuorDataManager() override;
  TQuorDataManager(const TQuorDataManager&) = delete;
  TQuorDataManager& operator=(const TQuorDataManager&) = delete;

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  const std::string& TableName() const { return table_name_; }
  TTableFileHost& Host() const { return host_; }
  bool Active() const { return active_; }
  bool ReadOnlyTable() const { return read_only_; }
  bool ForcedReadOnly() const { return forced_read_only_; }
  uint8_t FileStoreMode() const { return file_store_mode_; }
  const TTableFile& Table() const { return table_; }
  const TTableHeader& Header() const { return table_.Header; }
  const TRecordLayout& Layout() const { return table_.Layout; }
  TTableIndexes& Indexes() {
    if (!indexes_) RaiseInactive("TQuorDataManager.Indexes");
    return *indexes_;
  }
  const TIndexFileHeader& IndexFileHeader() const { return index_file_header_; }
  // What the last open found in the .idx file: among others, whether it
  // had to be rebuilt and which user-defined indexes were lost with it
  // (the application adds them back).
  const TIndexLoadReport& IndexLoadReport() const { return index_load_report_; }
  // Why the last open ended in kTableFileFailed when a table file was found
  // damaged (the corruption's message); empty for any other cause.
  const std::string& OpenDamage() const { return open_damage_; }
  // The BLOB directory, loaded when first asked for (see LoadBLOBs).
  TBLOBDirectory& BLOBs() {
    LoadBLOBs();
    return blob_directory_;
  }
  // Whether the BLOB directory is in memory (a table without BLOB fields
  // has an empty one from the start).
  bool BLOBsLoaded() const { return blobs_loaded_ || !table_.Layout.HasBLOBs(); }
  const TtvBufferLogArray* Log() const { return log_.get(); }

  // Settings a dataset gives before the table is created or opened.
  void SetRepairMode(bool value) { repair_mode_ = value; }
  void SetPassword(std::string_view password);
  void SetEncrypted(bool value) { encrypted_ = value; }
  void SetBLOBCompression(uint8_t level) { blob_compression_ = level; }
  void SetBLOBBlockSize(int32_t size) { blob_block_size_ = size; }
  void SetReadOnly(bool value) { read_only_ = value; }
  void SetFileStoreMode(uint8_t mode) { file_store_mode_ = mode; }
  void SetSmallCache(bool value) { small_cache_ = value; }
  void SetRecordCountHint(int32_t hint) { record_count_hint_ = hint; }

  // Datasets. ConnectDataset returns an ActivateTable status (the first
  // dataset opens the table). DisconnectDataset of the last dataset closes
  // the table (CloseTable) and frees this manager, then raises what the
  // close raised: the caller must not use it afterwards.
  int32_t GetDatasetCount() const { return static_cast<int32_t>(datasets_.size()); }
  int32_t ConnectDataset(TTableClient& dataset);
  void DisconnectDataset(TTableClient& dataset);
  uint8_t DetectFileStoreMode() const;

  // Table life. ActivateTable returns a status; CloseTable flushes (unless
  // read-only) and frees everything; it raises after the clean-up when the
  // flush failed (a write the store refused: the store's own failure, as a
  // commit raises it; nothing of the unwritten change is kept) or the BLOB
  // directory had to be repaired.
  int32_t ActivateTable();
  void CloseTable();
  void CreateTable(const TFieldDefs& field_defs, const TIndexDefs& index_defs,
                   int32_t record_count_hint, bool auto_indexes);
  void DeleteTable();
  void RenameTable(std::string_view new_name);
  void SaveTableToDisk();
  bool GetEncrypted();
  bool CheckPassword();
  // The last record id handed out: the next new record gets value + 1. The
  // change counter moves, so the stored header takes the value.
  void SetLastAutoInc(int32_t value);

  // Flushing.
  void FlushIfDue();
  void HoldFlush() { flush_permitted_ = false; }
  bool FlushPermitted() const { return flush_permitted_; }
  void AllowFlush(bool flush_now);
  void FlushBuffers();
  // A change made since the last commit through CommitDataManagers (or
  // since the open) may not be durable yet.
  bool Uncommitted() const { return uncommitted_; }
  // What a reader compares to tell whether the table changed since it last
  // looked: the change counter, joined by the number of times the table
  // read its last commit back (a discard takes the counter back to a value
  // a reader may have seen).
  int64_t ViewStamp() const {
    return static_cast<int64_t>(static_cast<uint64_t>(reload_generation_) << 32 |
                                static_cast<uint32_t>(table_.Header.ChangeCounter));
  }
  void MarkCommitted() { uncommitted_ = false; }
  // DiscardDataManagerChanges, in two steps. DiscardChanges: the table
  // writes nothing more, and its log's unwritten entries are dropped; true
  // when it held a change made since its last commit. ReloadLastCommit,
  // once the store has given up what it held uncommitted: the table drops
  // what it holds in memory and reads its last commit from the files again,
  // so that no reader sees a discarded change and none reaches a later
  // commit. Its open datasets go on from there: every index keeps its
  // number (the temporary ones, never stored, are sorted again over the
  // records read), the stamp they compare (ViewStamp) takes a new value, so
  // that each rebuilds its view; the files stay read-only (a close writes
  // nothing) until one of them changes the table, which opens them for
  // writing first. A store that must be opened again first leaves
  // the table refusing every use of its records (EStoreNeedsReopen) until
  // it is.
  bool DiscardChanges();
  void ReloadLastCommit();
  // The store of the table's files while they can be written, else null.
  TAbstractPlainFileSystem* StoreOfFiles() const;

  // Records: buffers hold at least RecordSize() bytes with the record id
  // set. current is the caller's index number (-1 for none).
  int32_t AddRecord(const uint8_t* buffer, int32_t current);
  int32_t UpdateRecord(const uint8_t* buffer, int32_t current, int32_t rec_no);
  int32_t tvDeleteRecord(int32_t current, int32_t rec_no);
  // The plain record image of rec_no (valid until the next record call).
  const uint8_t* GetRecord(int32_t rec_no);

  // Indexes (saved to the .idx file unless the table is read-only).
  void AddIndex(std::string_view name, std::string_view fields, TIndexOptions options,
                std::string_view desc_fields, std::string_view case_ins_fields);
  void DeleteIndex(std::string_view name);
  bool IndexExists(std::string_view name) const { return indexes_ && indexes_->IndexExists(name); }

  // BLOBs of a field (field_no: its number among all fields) and record.
  void ReadBLOBValue(TStream* stream, int32_t field_no, int32_t rec_no);
  void WriteBLOBValue(TStream* stream, int32_t field_no, int32_t rec_no);
  // The values of field_no of the records rec_nos (any order, repeats
  // allowed), each read as ReadBLOBValue reads it but in the order their
  // blocks lie in the .bdf file (engine/blob_file_order.h); the visitor gets
  // each one's index in rec_nos. Raises only when field_no is not a BLOB
  // field.
  void ReadBLOBValuesInFileOrder(int32_t field_no, std::span<const int32_t> rec_nos,
                                 TBLOBValueVisitor& visitor);
  void DeleteBLOBValue(int32_t field_no, int32_t rec_no);
  void tvAddBLOBRecord();
  void DeleteBLOBRecord(int32_t rec_no);

  // TRecordsOwner
  int32_t RecordSize() const override { return table_.Layout.RecordSize(); }
  int64_t HeaderSize() const override { return table_.HeaderSize; }
  int32_t RecordCount() const override { return table_.Header.RecordCount; }
  int32_t RecordCountHint() const override { return record_count_hint_; }
  TAbstractFile* DataFile() override { return dat_; }
  const TtvBufferLogArray* BufferLog() const override { return log_.get(); }
  bool Encrypted() const { return encrypted_; }
  // Every table's records are decoded: deciphered when encrypted, and
  // checked against their CRC text (record_cipher.h).
  bool DecodesRecords() const override { return true; }
  void DecodeRecord(uint8_t* record) override;
  void OpenFilesAtDesignTime() override {}
  void CloseFilesAtDesignTime() override {}

  // TIndexRecords
  int32_t IndexRecordCount() override { return table_.Header.RecordCount; }
  const uint8_t* IndexRecord(int32_t rec_no) override;
  const uint8_t* PeekIndexRecord(int32_t rec_no) const override;
  void CopyIndexRecords(int32_t first, int32_t count, uint8_t* out, size_t record_size) override;

 private:
  bool OpenFiles(bool create);
  void CloseFiles();
  // The files of a table open read-only, opened again for writing (unless
  // they can only be read: ForcedReadOnly); on failure they are opened
  // read-only again and the failure raised.
  void ReopenFilesForWriting();
  TAbstractFile* OpenFile(const char* extension, bool create);
  void InitTableHeaders();
  void FreeTableState();
  // Tables older than version 2.199, converted on open in two steps:
  // ConvertToCurrentTable brings the .dat file to the current layout
  // through a copy renamed over it (before anything else is loaded);
  // ConvertIndexes, once the .idx is loaded in its old layout, adds what
  // the version lacked and writes it in the current one.
  void ConvertToCurrentTable();
  void ConvertIndexes(double stored_version);
  void LogRecord(int32_t rec_no, const uint8_t* buffer);
  void BumpChangeCounter();
  // LastAutoInc := the buffer's record id when that is not below it.
  void RaiseLastAutoInc(const uint8_t* buffer);
  void WriteHeaders();
  void SaveBLOBHeaders(bool force);
  void FixBLOBRecordCount(bool flush);
  // Reads the .bif file unless the directory is in memory already. A table
  // opens without it (most statements and every index build need none of
  // it); whatever reads, writes or deletes a BLOB, adds or deletes a record
  // of a table with BLOB fields, or asks for BLOBs() loads it first, so
  // that it is always loaded before the record count first changes. A
  // damaged directory raises BLOBsUnreadableMessage (with its cause) and
  // stays unloaded (so
  // every later use raises too, and nothing of it is written); in repair
  // mode it is reset instead, as at open.
  void LoadBLOBs();
  // count bytes of the BLOB file from offset into `into`; raises the
  // table-corrupted error when the file holds fewer.
  void ReadBLOBBytes(int64_t offset, int64_t count, uint8_t* into);
  // A value's stored bytes (blob_read_'s) to its plain bytes in
  // blob_read_.plain; raises when the table needs a password it lacks.
  void DecodeStoredBLOB(std::vector<uint8_t>& stored, const TBLOBHeader& header);
  // Loads the directory now (in repair mode a damaged one is reset); raises
  // the load's own error otherwise.
  void ReadBLOBDirectory();
  void RemoveDuplicateRecords();
  TBLOBDeflater* Deflater();
  bool SameStoredRecord(int32_t a, int32_t b);
  int32_t BLOBFieldIndex(int32_t field_no) const;
  void CheckRecordNo(const char* method, int32_t rec_no) const;
  [[noreturn]] void RaiseInactive(const char* method) const;
  // Raises the store's refusal (EStoreNeedsReopen) when a write, growth,
  // sync or journal step of the table's store failed, or its changes were
  // given up: nothing more can be written until it is opened again, so a
  // change is refused before it is made, and a log that can no longer
  // drain is not sorted again for nothing.
  void CheckStoreUsable() const;
  // Raises EStoreNeedsReopen after a discard that could not reload the
  // last commit (see ReloadLastCommit).
  void CheckNotRefused() const;
  std::string FileName(const char* extension) const { return table_name_ + extension; }

  std::vector<TTableClient*> datasets_;
  bool repair_mode_ = false;
  TTableFile table_;
  TIndexFileHeader index_file_header_;
  TIndexLoadReport index_load_report_;
  std::string open_damage_;
  // The .idx file on disk reads as stale until the next SaveIndexes.
  bool idx_marked_stale_ = false;
  bool active_ = false;
  bool opened_ = false;
  std::unique_ptr<TTableIndexes> indexes_;
  // Empty until LoadBLOBs: every use goes after a LoadBLOBs call (or
  // through BLOBs()).
  TBLOBDirectory blob_directory_;
  bool blobs_loaded_ = false;
  bool blobs_dirty_ = false;
  uint8_t blob_compression_ = 0;
  int32_t blob_block_size_ = 512;
  bool encrypted_ = false;
  bool read_only_ = false;
  bool forced_read_only_ = false;
  uint8_t file_store_mode_ = kFileStoreDisk;
  std::string password_;
  std::unique_ptr<TRecordCipher> cipher_;
  std::unique_ptr<TBLOBDeflater> deflater_;  // type-1 BLOB compression
  TBLOBReadBuffers blob_read_;  // kept from one BLOB value read to the next
  bool flush_permitted_ = true;
  // The log flushed records that the stored header does not count yet.
  bool headers_due_ = false;
  bool uncommitted_ = false;
  uint32_t reload_generation_ = 0;
  // Non-empty (the store's name) while discarded changes are still in
  // memory because the store refuses to be read until it is opened again.
  std::string refused_by_;
  // Reloaded read-only after a discard: the next change, which a dataset
  // open through the discard makes, opens the files for writing first.
  bool writable_on_change_ = false;
  uint64_t last_headers_ms_ = 0;
  uint64_t headers_cost_ms_ = 0;  // what writing them took the last time
  static constexpr uint64_t kHeadersIntervalMs = 1000;
  static constexpr uint64_t kHeadersCostFactor = 5;
  bool small_cache_ = false;
  int32_t record_count_hint_ = 1000;
  std::unique_ptr<TtvRecordsArray> cache_;
  std::unique_ptr<TtvBufferLogArray> log_;
  TAbstractFile* dat_ = nullptr;
  TAbstractFile* idx_ = nullptr;
  TAbstractFile* bif_ = nullptr;
  TAbstractFile* bdf_ = nullptr;
  std::recursive_mutex lock_;
  std::string table_name_;
  TTableFileHost& host_;
  // IndexRecord's copies when the cache may drop a page between two reads.
  std::vector<uint8_t> index_copies_[2];
  int index_copy_ = 0;
  std::vector<uint8_t> scratch_;
};

// What a table whose BLOB directory cannot be read reports: at open
// "TQuorDataset.OpenTable - table "NAME" has a corrupted blob headers.";
// at the directory's first use, under the routine that met it and with
// the cause (a damaged page, a bad count), "TQuorDataManager.LoadBLOBs -
// table "NAME" has a corrupted blob headers: CAUSE".
std::string BLOBsUnreadableMessage(std::string_view table_name, std::string_view cause = {});

// The shared manager of a table (names compared without case, hosts by
// key), created on first use. A null host raises "tvGetDataManager - nil
// pointer to DatabaseManager.".
TQuorDataManager* tvGetDataManager(std::string_view table_name, TTableFileHost* host);
// Frees a manager (closing its table) and removes it from the registry.
void tvFreeDataManager(TQuorDataManager* manager);
// Frees every remaining manager (engine shut-down).
void FreeAllDataManagers();
// Flushes every changed table of host in full and commits each store they
// live on once, synced: what the tables hold is durable when it returns.
// Raises the first failure (the store's journal then keeps the last
// commit).
void CommitDataManagers(TTableFileHost& host);
// After a commit or a command failed: every table of host closes without
// writing anything more (its unsaved changes are dropped), and the stores
// they live on commit nothing more of what they hold uncommitted, not even
// at their close, also what a burst already wrote (the store's journal puts
// the file back to its last commit when it is opened again). A table that
// held such changes shows its last commit again, read from its files, to
// its open datasets and to any opened later (each may write again, and
// shows the changes made since); when its store must be opened again
// first, the table refuses until it is.
void DiscardDataManagerChanges(TTableFileHost& host);
// The idle flush: commits, as CommitDataManagers, every database with a
// table changed since its last commit. Tries every database and raises the
// first failure afterwards.
void FlushDueDataManagers();
// Test seam: milliseconds added to what writing a table's headers is
// measured to take, so that a small table meets the flush policy of a
// large one.
void SetExtraHeadersCostForTesting(uint64_t ms);

}  // namespace vl
