// TQSingleFileSystem: the file-system interface of a single-file store. It
// opens or creates a store (checking its password first) and offers files
// addressed by path: handle-based open, read, write, seek, set-size and
// close, delete, rename, existence tests and wildcard searches; plus the
// repair, compaction and password change (store/store_repair.cpp), which
// copy the store into a new one beside it and swap the two.
//
// Layers, each touching the disk only through the one below: this class ->
// TDIRManager (directory items) and TUserFilePageMapManager (a file's data
// pages) -> TFreeSpaceManager (allocation) -> TPageFileManager (pages,
// checksums, ciphers) -> TQSFSHugeFile (part files).
//
// Keys of file data: a file with a password of its own (its item's Encrypted
// flag) is enciphered under its own key, else under the store's master key
// when the store is encrypted, else not at all. Data pages are type 6,
// checksum type 0, encryption type 1 in the first two cases.
//
// Crash safety (a cut after any write leaves a store that opens, where every
// file holds its old or its new content and no page belongs to two files;
// pages may leak, and the next compaction drops them):
//   1. Growing: new pages and their map are written first, the directory item
//      with the new size last: by a write, at the file's close or the next
//      flush (a crash before leaves the old size, which the map on disk
//      still serves); by set-size, at once. The bytes of the old last page
//      past the old size are zeroed before the size covers them (a shrink
//      leaves them).
//   2. Shrinking and deleting: the item (new size, or deleted) is written
//      first, then the shortened map, and the pages are released last.
//   3. Renaming writes the item once. Creating over an existing file writes
//      the new empty item in its slot, then releases the old pages.
//   4. A write that overwrites existing bytes in place replaces each page
//      whole: a cut leaves every page old or new.
// Transactions: beneath all this the page file keeps a rollback journal
// (store/page_file.h), so that after a crash the store opens in the state
// of its last commit, whatever the disk kept of the writes since. Commit
// points: FileFlush, FileClose of a changed store, CreateFile, DeleteFile,
// RenameFile, ForceDirectories, and destruction. Inside a commit group
// (BeginCommitGroup .. EndCommitGroup, nested) the commit points only mark
// a commit due, and the group's end commits once: what a caller changes
// together (a table's four files) becomes durable together.
//
// Write-back: on a journaled or in-memory store, data pages written through
// FileWrite wait here as plain bytes, one buffer per page however many
// writes fall in it, and reach the page file (enciphered once each, in page
// order) at every commit point, before anything that releases pages (set
// size, delete, create over a file, repair), and when more than
// kMaxDirtyBytes wait. Reads see the waiting bytes. Under the journal the
// order of page writes inside a commit does not matter; a disk store
// without a journal (a repair's copy) writes through, in order.
//
// Page cache: FileRead takes data pages through the page file's cache
// (store/page_cache.h): a page is summed once until it is written again,
// and a read of a few bytes of it (a BLOB value) deciphers only those; with
// SetPageCacheLimit it also keeps deciphered pages up to that many bytes.
// Pages waiting in the write-back buffer are read from there, ahead of the
// cache; every page write drops the page from the cache.
//
// Failures: after a failed page write, a write or growth that stops short,
// a failed commit or any error in the middle of a change, memory and disk
// may disagree: the object then refuses every further call (raises
// EStoreNeedsReopen, store/page_file.h) until the store is opened again,
// and commits nothing more, not at a file's close nor at its own
// destruction; the journal stays, and the next open rolls the store back
// to its last commit. The call that met the failure reports it in its own
// way (a short count with LastError, a negative status, an exception); the
// system's error number is in LastDiskError (store/disk_file.h).
//
// Locking: a store opened for writing holds an exclusive lock on its part
// files (store/disk_file.h); a second writer, in this or another process,
// gets EStoreInUse; read-only opens take no lock.
// Durability: every commit point writes the items that wait and commits
// (see Transactions above); FileClose of a store that changed is one.
//
// Ownership: owns its managers and handles; events are called synchronously.
// Thread use: one thread at a time (the table engine serialises access).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/dir_item.h"
#include "store/dir_manager.h"
#include "store/file_page_map.h"
#include "store/free_space.h"
#include "store/page_file.h"
#include "store/sorted_ptr_array.h"

namespace vl {

class TQSingleFileSystem;

struct TUserFileHandle {
  int32_t ItemNo = -1;
  int64_t Position = 0;
  uint16_t OpenMode = 0;
  std::string FileKey;  // the file's own key, empty when it has none
  ~TUserFileHandle();
};

class TQSingleFileSystem {
 public:
  static constexpr uint16_t kCreateMode = 0xFFFF;
  // Positions beyond this are refused (far past any store, and safe to add
  // a 32-bit count to).
  static constexpr int64_t kMaxPosition = int64_t{1} << 60;

  using ProgressEvent = std::function<void(TQSingleFileSystem& sender, bool& cancel, double percent)>;
  using DiskFullEvent = std::function<void(TQSingleFileSystem& sender)>;
  using PasswordEvent = std::function<void(TQSingleFileSystem& sender, const std::string& file_name,
                                           std::string& password, bool& cancel)>;

  // open_mode kCreateMode creates a new store; any other opens an existing
  // one (read-only when (mode & 3) == 0, exclusive with 0x10). Raises
  // "TQSingleFileSystem.Create - invalid password specified, file name =
  // "<name>"" for a password the store refuses; EStoreInUse when another
  // writer holds it; the page file's and the directory's errors otherwise.
  TQSingleFileSystem(std::string file_name, uint16_t open_mode, bool in_memory,
                     std::string_view password, std::string_view question,
                     std::string_view answer, int32_t page_size, int32_t extent_page_count,
                     int64_t max_part_size, TPartFileFactory factory = {});
  ~TQSingleFileSystem();
  TQSingleFileSystem(const TQSingleFileSystem&) = delete;
  TQSingleFileSystem& operator=(const TQSingleFileSystem&) = delete;

  // Opens a damaged store for its repair only: read-only and exclusive,
  // without the free-space maps, skipping directory pages it cannot read.
  // Only Repair (and the queries) work on it; a successful repair leaves
  // the object holding the repaired store, opened normally.
  static std::unique_ptr<TQSingleFileSystem> OpenForRepair(const std::string& file_name,
                                                           std::string_view password,
                                                           TPartFileFactory factory = {});

  // A handle >= 0, or a negative status: -1 a missing file, a folder, a
  // refused password, or a writable open of a read-only store. Mode
  // kCreateMode creates the file (replacing a closed one of that name).
  int32_t FileOpen(std::string_view path, uint16_t mode, std::string_view password = {},
                   std::string_view question = {}, std::string_view answer = {});
  // The item number, -16 when a file of that name is open, -1 for a bad
  // path, -17 when the store cannot grow.
  int32_t CreateFile(std::string_view path, std::string_view password = {},
                     std::string_view question = {}, std::string_view answer = {});
  void FileClose(int32_t handle);
  // Bytes transferred; short with LastError set when a page fails.
  int32_t FileRead(int32_t handle, void* buffer, int32_t count);
  // What stopped the last FileRead short of its count: the page that failed
  // and how ("page 12 of "<store>" fails its checksum"); empty when the read
  // reached the end of the file or nothing failed.
  std::string ReadFailure() const;
  int32_t FileWrite(int32_t handle, const void* buffer, int32_t count);
  // Origin 0 beginning, 1 current, 2 end. The new position; -1 (position
  // unchanged) when it would be negative or beyond kMaxPosition. 0 for an
  // unknown handle.
  int64_t FileSeek(int32_t handle, uint16_t origin, int64_t offset);
  // The new size, or a negative status (-6 unknown handle, -17 no space).
  int64_t FileSetSize(int32_t handle, int64_t new_size);
  int64_t FileSize(int32_t handle) const;
  // Commits the whole store (or, inside a commit group, marks a commit
  // due). True; raises (and the store needs reopening) when the system
  // refuses a write or sync.
  bool FileFlush(int32_t handle);

  // Commit groups (nested): commit points inside only mark a commit due.
  // EndCommitGroup(true) of the outermost group commits what changed; with
  // false (the group's work failed half-way) the changes wait for the next
  // commit point.
  void BeginCommitGroup() { ++group_depth_; }
  // Raises EStoreNeedsReopen for commit true when the store needs
  // reopening: what the group changed is lost.
  void EndCommitGroup(bool commit);
  // True once the store refuses every call until it is opened again (see
  // Failures in the header comment).
  bool NeedsReopen() const { return broken_ || (pf_ && pf_->Failed()); }
  // The caller gives up what changed since the last commit (its change
  // failed on the way): when anything did, the store needs reopening and
  // nothing of it is committed. A store without a journal keeps going.
  void DiscardChanges();
  // True when changes reach the disk only by commits under the rollback
  // journal (whole or not at all after a crash).
  bool CommitsAtomically() const { return pf_->Journaling(); }

  bool DeleteFile(std::string_view path);
  bool RenameFile(std::string_view old_path, std::string_view new_path);
  // True for files and folders, false for the root.
  bool FileExists(std::string_view path) const;
  int32_t FindFirst(std::string_view path, int32_t attr, TSearchRec& rec);
  int32_t FindNext(TSearchRec& rec);
  void FindClose(TSearchRec& rec);
  bool ForceDirectories(std::string_view path);
  bool DirectoryExists(std::string_view path) const;

  bool IsEncrypted() const { return pf_->Encrypted(); }
  int64_t GetStoreSize() const;

  // Repair, compaction and password change (store/store_repair.cpp).
  bool RepairFile(std::string& log, bool check_data, bool change_password,
                  std::string_view new_password, std::string_view new_question,
                  std::string_view new_answer);
  bool Repair(std::string& log, bool check_data);
  // Gives the disk space of the store's free data pages back to the file
  // system (TQSFSHugeFile::Discard), where it can, when nothing changed
  // since the last commit (so that no page free now is one that the
  // committed state still names): the contents stay, the free pages read
  // as zeros afterwards, as pages that the file grew by do. For a store
  // about to be compacted, which stays whole beside its copy until the
  // swap: it then takes no more disk space than its pages in use.
  void DiscardFreePages();
  bool ChangePassword(std::string_view new_password, std::string_view question,
                      std::string_view answer);

  ProgressEvent OnProgress;
  DiskFullEvent OnDiskFull;
  PasswordEvent OnPassword;

  int32_t LastError() const { return last_error_; }
  bool ReadOnly() const { return read_only_; }
  bool Exclusive() const { return exclusive_; }
  bool InMemory() const { return in_memory_; }
  const std::string& FileName() const { return file_name_; }
  TDIRManager& Directory() { return *dir_; }
  // The bound of the page cache's plain pages in bytes (0, the default,
  // keeps none); kept across a repair's reopening.
  void SetPageCacheLimit(int64_t bytes);
  int64_t PageCacheLimit() const { return page_cache_limit_; }
  TPageFileManager& PageFile() { return *pf_; }

 private:
  struct RepairOnly {};
  TQSingleFileSystem(RepairOnly, const std::string& file_name, std::string_view password,
                     TPartFileFactory factory);

  void OpenPageFile(uint16_t open_mode, std::string_view password, std::string_view question,
                    std::string_view answer, int32_t page_size, int32_t extent_page_count,
                    int64_t max_part_size);
  void InitManagers();
  // Marks in use what the free-space maps call free although the directory
  // or a file's page map uses it (then commits); raises EStoreCorrupted for
  // a page that two users claim.
  void CheckAllocation();
  void CloseManagers();
  void CheckUsable() const;
  // Runs a change; any exception marks the object unusable and passes on.
  template <class F>
  auto Change(F&& change) -> decltype(change());
  TUserFileHandle* Handle(int32_t handle) const;
  // Key and encryption type of a file's data pages.
  std::string_view KeyOf(const TUserFileHandle& handle, const TDIRItem& item) const;
  uint8_t EncryptionOf(const TDIRItem& item) const;
  // Zeroes the bytes of data page page_no from `from` on (read, zeroed,
  // written whole).
  bool ZeroPageTail(int32_t page_no, int32_t from, std::string_view key, uint8_t encryption);
  bool WriteDataPage(int32_t page_no, std::string_view key, uint8_t encryption);
  // Write-back (see the header comment).
  struct TDirtyPage {
    std::vector<uint8_t> data;  // the page's plain data area as it is to be
    uint32_t key_no = 0;        // the file's own key: dirty_keys_[key_no]
    uint8_t encryption = 0;
  };
  // Waiting pages beyond this many bytes are handed on at once. Buffers of
  // pages handed on are kept for the next ones, up to as many bytes: a
  // flush of the write log then waits its pages in memory it already has
  // (a fresh allocation for each of thousands of pages cost more than
  // their ciphering).
  static constexpr int64_t kMaxDirtyBytes = int64_t{8} << 20;
  bool WriteBack() const { return in_memory_ || pf_->Journaling(); }
  // The waiting buffer of page page_no, made when missing: loaded from the
  // page file when load, else zero-filled. nullptr (LastError set) when the
  // load failed.
  TDirtyPage* DirtyPage(int32_t page_no, std::string_view key, uint8_t encryption, bool load);
  // Hands every waiting page to the page file; raises when one fails.
  void WriteDirtyPages();
  // Drops the waiting pages and every kept buffer, wiping keys and bytes.
  void DropDirtyPages();
  // A commit point: commits now, or marks a commit due inside a group.
  void CommitPoint();
  void CommitNow();
  void ReportDiskFull();
  void ReportProgress(double percent);
  bool AskPassword(const std::string& path, std::string& password);
  void RecoverInterruptedSwap();

  // Repair helpers (store/store_repair.cpp).
  bool SwapIn(const std::string& copy_name, std::string& log);
  // Calls visit(first page, page count) for each run of data pages free in
  // the store (none without free-space maps); the bytes of those pages.
  int64_t ForEachFreeRun(const std::function<void(int32_t first, int32_t count)>& visit);
  bool SwapParts(const std::string& copy_name, const std::string& backup);
  std::string SwapNoteName() const;
  std::unique_ptr<TQSFSAbstractFile> MakeNoteFile(bool read_only) const;
  bool WriteSwapNote(const std::string& backup);
  bool ReadSwapNote(std::string& backup) const;
  void RemoveSwapNote();
  // The store file of that name opens with its whole chain of parts.
  bool ChainComplete(const std::string& name) const;

  std::string file_name_;
  bool in_memory_;
  bool read_only_ = false;
  bool exclusive_ = false;
  bool repair_only_ = false;
  bool broken_ = false;
  bool cancel_ = false;
  int32_t group_depth_ = 0;
  bool commit_due_ = false;
  std::string password_;
  TPartFileFactory factory_;
  int32_t last_error_ = 0;
  // The page the last FileRead failed on, 0 when it did not fail.
  int32_t failed_read_page_ = 0;
  int64_t page_cache_limit_ = TPageCache::kDefaultLimit;
  std::unique_ptr<TPageFileManager> pf_;
  std::unique_ptr<TFreeSpaceManager> fsm_;
  std::unique_ptr<TDIRManager> dir_;
  std::unique_ptr<TUserFilePageMapManager> ufpm_;
  TSortedPtrArray<TUserFileHandle> handles_{10, 1000};
  TPageBuffer page_;
  TIntegerArray pages_{0, 1, 100};
  std::map<int32_t, TDirtyPage> dirty_;  // page number -> waiting bytes
  int64_t dirty_bytes_ = 0;
  // The keys of the files with waiting pages (empty for none), each once.
  std::vector<std::string> dirty_keys_;
  // Data buffers of pages already handed on, for reuse; wiped when freed.
  std::vector<std::vector<uint8_t>> spare_pages_;
};

// True when the store is not encrypted or the password opens it (its record
// accepts the password and its first directory page deciphers to plausible
// items). A missing or damaged file raises the page file's errors.
bool CheckSingleFilePassword(const std::string& file_name, std::string_view password);
// The store header's Encrypted flag (no password needed).
bool IsSingleFileEncrypted(const std::string& file_name);
// Deletes a closed store's files: its journal, then every part file its
// chain names (a first file too short or too damaged to name any goes
// alone). True when none of them is left; a missing store is no failure.
bool DeleteSingleFileStore(const std::string& file_name);
// Puts a closed store back to its last commit when a commit cut short left
// a valid journal beside it, so that the store's bytes alone are that
// commit (what a copy of them must be). Raises EStoreInUse when a writer
// holds the store (its changes are under way), and EStoreNeedsRecovery
// when the store cannot be written.
void RollBackClosedStore(const std::string& file_name);

}  // namespace vl
