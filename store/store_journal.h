// TStoreJournal: the rollback journal of a single-file store, a file of its
// own beside the store (the store's file name + "-journal"). Before a page
// that the last commit left in use is changed in place, its old bytes go
// here and are made durable; a store opened after a crash with a valid
// journal is first put back to the committed state by writing those bytes
// back (RollBackJournal). The store file's format does not change.
//
// Byte layout (little-endian):
//
//   Header, 32 bytes at offset 0:
//   OFFSET  SIZE  DESCRIPTION
//        0     8  Signature "TVSFSJRN"
//        8     4  PageSize of the store
//       12     4  Salt: random per transaction; records of an older
//                 transaction left further on in the file do not check
//       16     8  CommittedSize: the store's logical size at the commit
//       24     4  CRC-32 of bytes 0..23
//       28     4  reserved (zero)
//
//   Records from offset 32 on, back to back:
//        0     4  PageNo (0: the store header)
//        4     4  Length of the old bytes (1 .. PageSize)
//        8     4  CRC-32 of Salt, PageNo, Length and the old bytes
//       12     n  the old bytes, from the start of the page
//
// A journal is valid when its header checks; its records count up to the
// first one that does not check (a torn or partial tail was never relied
// on: the store's pages are changed only after the records are synced).
// Invalidating zeroes the header: that write, synced, is the commit point
// (its first byte already makes the header fail its check).
//
// The file is made by the store's part factory, so that tests see its
// writes and syncs too. It stays while the store is open (invalidated
// between transactions, so that each one costs no folder sync) and is
// deleted when the store closes.
//
// Ownership: owns its file object. Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "store/huge_file.h"

namespace vl {

// A store whose last changes must be rolled back before it can be read,
// opened where it cannot be written.
class EStoreNeedsRecovery : public Exception {
 public:
  explicit EStoreNeedsRecovery(const std::string& file_name);
};

class TStoreJournal {
 public:
  static constexpr int64_t kHeaderSize = 32;
  static constexpr int64_t kRecordHeaderSize = 12;
  // Queued record bytes written out before Harden. Unsynced records change
  // nothing: the store is changed in place only after Harden's sync, and a
  // rollback of records that a crash left unsynced writes back bytes the
  // store still holds.
  static constexpr size_t kQueueBytes = size_t{1} << 20;

  // The journal's file name for a store file name.
  static std::string NameFor(const std::string& store_file_name);

  TStoreJournal(const std::string& store_file_name, TPartFileFactory factory);
  ~TStoreJournal();
  TStoreJournal(const TStoreJournal&) = delete;
  TStoreJournal& operator=(const TStoreJournal&) = delete;

  // Starts the journal of a transaction (nothing is written yet).
  void Begin(int64_t committed_size, int32_t page_size);
  // Queues the old bytes of a page; written by Harden, or earlier (unsynced)
  // once kQueueBytes are queued, so that the queue stays small and warm.
  void Add(int32_t page_no, const uint8_t* bytes, int32_t count);
  // Writes what was queued (and the header, the first time) and syncs the
  // file, and its folder when this made the file. Raises when the system
  // refuses: then nothing of the store may be changed in place.
  void Harden();
  // The commit point: the header zeroed and synced. Raises when the write
  // wrote nothing (the journal stays valid); false when it was cut short or
  // the sync failed (the journal no longer checks, but that may not outlast
  // a crash).
  bool Invalidate();
  // Closes the file and deletes it (after Invalidate, or for a journal that
  // never held a record).
  void Remove();
  bool Started() const { return started_; }
  int32_t RecordCount() const { return records_; }

  // True when the store's journal file exists and its header is valid.
  static bool Hot(const std::string& store_file_name, const TPartFileFactory& factory);
  // Rolls the store back from its journal when the journal is valid: writes
  // the old bytes back, cuts the store to its committed size, syncs it,
  // then invalidates and deletes the journal (on disk only: an in-memory
  // store is rolled back in memory and the journal left as it is). False
  // when there was nothing to roll back. Raises when the store cannot be
  // written or synced (the journal then stays, for the next open).
  static bool RollBack(TQSFSHugeFile& store, const TPartFileFactory& factory);
  // Rolls back the store store_file_name, which no object here holds, from
  // a valid journal through a writable open of its own. False when there
  // was nothing to roll back, or when a writer holds the store (the journal
  // is then that writer's, live); raises EStoreNeedsRecovery when the store
  // cannot be opened for writing or written.
  static bool RollBackClosed(const std::string& store_file_name, const TPartFileFactory& factory);

 private:
  void Open();
  // Writes the queued records (and the header, the first time) without a
  // sync.
  void WriteQueued();

  std::string name_;
  TPartFileFactory factory_;
  std::unique_ptr<TQSFSAbstractFile> file_;
  bool made_ = false;     // this object created the file (its folder entry needs a sync)
  bool started_ = false;  // Begin called, not yet invalidated
  bool header_written_ = false;
  bool unsynced_ = false;  // written since the last sync
  // The file's header is invalidated and synced (by Invalidate), nothing
  // written since: the file rolls nothing back.
  bool cleared_ = false;
  uint32_t salt_ = 0;
  int64_t committed_size_ = 0;
  int32_t page_size_ = 0;
  int32_t records_ = 0;
  int64_t end_ = kHeaderSize;
  // Records waiting for Harden, after a slot of kHeaderSize bytes that
  // carries the header when the transaction's first write includes it.
  std::vector<uint8_t> queue_;
};

}  // namespace vl
