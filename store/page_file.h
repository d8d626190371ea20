// TPageFileManager: the lowest structured layer of a single-file store. It
// treats the logical store file (TQSFSHugeFile, store/huge_file.h) as an
// array of fixed-size pages, owns the 256-byte store header in page 0
// (store/store_header.h), and reads and writes single pages with a checksum
// and optional Rijndael encryption under the store's master key or a file's
// own key. It creates new stores and opens existing ones.
//
// Page n starts at byte n * PageSize of the logical file; every page but 0
// is a 32-byte header (store/page_header.h) and a data area of PageSize - 32
// bytes. The checksum covers the data area as stored (after enciphering),
// so damage shows without the key, and a wrong key is not seen here.
//
// Failure reporting: page reads and writes return false and leave a status
// code (store/store_status.h) in LastError(); they raise only for a caller's
// error (a buffer smaller than the size asked for, an encryption type
// other than 0 and 1 on writing). Header problems raise.
//
// Password: an encrypted store opened with a password that its record does
// not accept (PasswordAccepted() false) has no master key, so every page
// coded under it fails to decipher (kStatusDecipher) or encipher
// (kStatusEncipher) instead of yielding or storing garbage. Whether the
// store opens at all is the caller's decision; the header alone (the
// Encrypted flag) can be read without a password.
//
// Cost: the cipher is keyed once per key string and reused for every page
// (its chain reset per page, which codes exactly like a freshly keyed
// cipher); a page moves to or from the file in one read or write of header
// and data together. Reads come from the file's mapping when it has one;
// writes always go through write calls (a sync would write-protect pages
// dirtied through the mapping again, at the cost of a TLB flush each).
//
// Transactions (a store on disk opened for writing keeps a rollback journal,
// store/store_journal.h):
//   1. A page that the last commit left in use (inside the committed size,
//      not released and taken again since) is never changed in place
//      before its old bytes are synced in the journal. Its writes wait in
//      memory, where reads find them, until Commit, or until more than
//      kMaxWaitingBytes wait: then they are journaled and written (a spill),
//      and later writes of those pages go straight to the file.
//   2. Pages that the last commit left free (told by NoteAllocated) or
//      beyond its end are written at once: nothing committed names them.
//   3. Commit: journal the old bytes of the waiting pages and sync the
//      journal once; write the pages; sync the store; invalidate the
//      journal (the commit point); only then cut the file where released
//      pages at its end allow (CutFile), since the committed state may
//      still name them until the commit point.
//   4. Opening a store whose journal is valid rolls it back first; a
//      read-only open does so through a writable open of its own, and
//      raises EStoreNeedsRecovery when it cannot (unless a writer holds the
//      store: then the journal is that writer's, live).
// The file system's write-back buffer (store/single_file_system.h) gathers
// the writes of data pages above WritePage (one write per page per commit)
// and hands its pages to WritePage before Commit.
//
// Page cache: for file data pages read through ReadFileData the cache
// (store/page_cache.h) marks each page whose whole-page check passed, so
// that later reads of a few of its bytes decipher those alone without
// summing the page again, and keeps deciphered pages within its bound (0
// unless set). WritePage is the one way a page's bytes change in this
// object; it drops the page from the cache first, whoever writes (data,
// map or directory pages, the write-back buffer, set-size's zero pages).
// CutFile and AddPages drop the pages past the old end, ShareMasterKey and
// DeleteFile everything.
//
// Ownership: owns the logical file, its journal and the key material; the
// destructor wipes the keys. Callers own their page buffers.
// Thread use: one thread at a time.
//
// Invariants, while the object lives:
//   1. Header() passed TStoreHeader::CheckGeometry (or was made here).
//   2. MasterKey() is 33 bytes (32 key bytes and a zero) when the store is
//      encrypted and PasswordAccepted(), empty otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "crypto/rijndael.h"
#include "platform/exception.h"
#include "store/huge_file.h"
#include "store/page_cache.h"
#include "store/page_header.h"
#include "store/store_header.h"
#include "store/store_journal.h"

namespace vl {

class TIntegerArray;

// Opening a store for writing (or exclusively) while another writer, in
// this process or another, holds it; or creating a store over one held so.
class EStoreInUse : public Exception {
 public:
  explicit EStoreInUse(const std::string& file_name)
      : Exception("File is in use by another process."), file_name_(file_name) {}
  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
};

// Raised by every call after a change failed half-way: the store commits
// nothing more until it is opened again, and that open rolls it back to
// its last commit.
class EStoreNeedsReopen : public Exception {
 public:
  using Exception::Exception;
};
// Raises EStoreNeedsReopen for the store file_name.
[[noreturn]] void RaiseStoreNeedsReopen(const std::string& file_name);

class TPageFileManager {
 public:
  static constexpr uint16_t kCreateMode = 0xFFFF;
  static constexpr int32_t kMinPageSize = TStoreHeader::kMinPageSize;

  // open_mode kCreateMode creates a new store (read-write, exclusive),
  // deleting any part files of that name first; any other mode opens an
  // existing one, read-only when (mode & 3) == 0 and exclusive when
  // mode & 0x10. Page size, extent size and part size count only when
  // creating; an existing store takes them from its files.
  //
  // Raises: "TPageFileManager.Create - page size should be >= 544bytes ."
  // and "TPageFileManager.Create - extent page count should be >= 1 Page."
  // for bad arguments; "File '<name>' not found"; EStoreInUse when another
  // writer holds the store (opening for writing or creating); EStoreCorrupted "File
  // <name> has corrupted header." when the part chain does not open, or the
  // header message of store/corruption.h for a bad header.
  TPageFileManager(std::string file_name, uint16_t open_mode, std::string_view password,
                   std::string_view question, std::string_view answer, bool in_memory,
                   int32_t page_size, int32_t extent_page_count, int64_t max_part_size,
                   TPartFileFactory factory = {});
  ~TPageFileManager();
  TPageFileManager(const TPageFileManager&) = delete;
  TPageFileManager& operator=(const TPageFileManager&) = delete;

  // Reads and checks the header (signature, check word, geometry); raises
  // the header's corrupted error.
  void LoadHeader();
  // Recomputes the check word and writes the header; nothing when read-only.
  // Raises when the write is short.
  void SaveHeader();

  // Reads page page_no. data_size < 0 means the whole data area, 0 the
  // header only. key empty means the master key. expected_type other than
  // kPageTypeAny refuses a page of another type (kStatusWrongPageType).
  // A page whose checksum type is neither 0 nor 1 fails its check; unless
  // skip_decrypt, a directory page of an encrypted store and a file data
  // page of an encrypted store or read with a file's own key must say it is
  // enciphered (kStatusDecipher otherwise), but for the zero-filled plain
  // data page that growing a file leaves. The page's bytes are not
  // authenticated beyond that: the checksum shows damage, not forgery.
  // False with LastError(): kStatusBadPageNo (page_no outside 1 ..
  // PageCount - 1), kStatusHeaderRead, kStatusWrongPageType,
  // kStatusDataRead, kStatusChecksum, kStatusDecipher.
  bool ReadPage(TPageBuffer& page, int32_t page_no, int32_t data_size, std::string_view key,
                bool skip_decrypt, uint8_t expected_type = kPageTypeAny);
  // ReadPage of the whole data area with every check over the whole page,
  // but only bytes [from, from + count) of page.Data are deciphered (0 <=
  // from, count and from + count <= PageDataSize()); the rest of page.Data
  // holds nothing of use. For reads that need a small part of a page.
  bool ReadPagePart(TPageBuffer& page, int32_t page_no, std::string_view key, int32_t from,
                    int32_t count, uint8_t expected_type);
  // The plain data area of file data page page_no (type 6) for a read of
  // its bytes [from, from + count), checked as by ReadPage: from the page
  // cache when it holds the page; else, for a read of part of a page under
  // the master key when the cache has room, deciphered whole into the
  // cache; else read into page with only the bytes asked for deciphered,
  // the whole-page checksum summed only if the page was not checked since
  // it was last written. The pointer is valid until the next call of this
  // object; nullptr with LastError() as ReadPage.
  const uint8_t* ReadFileData(TPageBuffer& page, int32_t page_no, std::string_view key,
                              int32_t from, int32_t count);
  // The bound of the page cache's plain pages in bytes (0 keeps none); see
  // store/page_cache.h. A store that another process may write (opened
  // read-only and not exclusive) uses no cache at all.
  void SetPageCacheLimit(int64_t bytes) { cache_.SetLimit(bytes); }
  const TPageCache& PageCache() const { return cache_; }
  // Writes page page_no: with data (page.Data not empty and data_size != 0)
  // the data area is enciphered by page.Header.EncryptionType into a
  // buffer of this object (page.Data stays plain) and the header's
  // Checksum is set over the stored bytes; header only otherwise, keeping
  // Checksum. False with LastError(): kStatusBadPageNo (below 1),
  // kStatusEncipher, kStatusHeaderWrite, kStatusDataWrite.
  // With raw, the data area is written as it is (bytes already stored
  // elsewhere, kept with their own encryption type): no coding, Checksum
  // set over them.
  bool WritePage(TPageBuffer& page, int32_t page_no, int32_t data_size, std::string_view key,
                 bool raw = false);

  // ReadPage without the checksum check, for the repair's salvage of a
  // page that a cut tore: the bytes as they are, deciphered by the page's
  // own encryption type under the master key. False when the page cannot
  // be read, is of another type than expected_type, or does not decipher.
  bool ReadPageUnchecked(TPageBuffer& page, int32_t page_no, int32_t data_size,
                         uint8_t expected_type);

  // In-place coding of size bytes by encryption type; each buffer is coded
  // as by a freshly keyed cipher. Encoding with an unknown type raises
  // "TPageFileManager.EncodeBuffer - Unknown encryption type"; decoding
  // returns false. False when the cipher raised.
  bool EncodeBuffer(uint8_t* data, int32_t size, std::string_view key, uint8_t encryption_type);
  bool DecodeBuffer(uint8_t* data, int32_t size, std::string_view key, uint8_t encryption_type);

  // Grows the logical file to PageCount + count pages, then PageCount by
  // count, and saves the header. False (nothing changed in the header) when
  // the file cannot be sized.
  bool AddPages(int32_t count);

  int32_t PageSize() const { return header_.PageSize; }
  int32_t PageDataSize() const { return header_.PageSize - static_cast<int32_t>(TPageHeader::kSize); }
  int64_t PageOffset(int32_t page_no) const { return int64_t{page_no} * header_.PageSize; }
  // Header -1 link, types 0, a zero-filled data area.
  void InitPageBuffer(TPageBuffer& page) const;
  static void FreePageBuffer(TPageBuffer& page);

  // Bytes free for the store: free memory for an in-memory store, else the
  // free bytes of the file system available to this user.
  int64_t GetFreeSpace() const;
  // Renames every part file (the folder stays); the store stays open.
  bool RenameFile(const std::string& new_name);
  // Closes the store and deletes every part file; the object is unusable
  // afterwards.
  bool DeleteFile();
  // Syncs the file (no journal: an in-memory or read-only store, or one
  // made without); with a journal, Commit.
  bool Flush();

  // ---- transactions (see the header comment) ----
  static constexpr int64_t kMaxWaitingBytes = int64_t{8} << 20;
  // Makes every change since the last commit durable as one step; nothing
  // to do when there was none. Raises when a write or sync fails: the
  // journal then stays valid, and the next open rolls the store back.
  void Commit();
  // True when something was written since the last commit.
  bool HasChanges() const { return changed_; }
  // Pages handed out by the free-space maps; those free at the last commit
  // need no old bytes.
  void NoteAllocated(const TIntegerArray& pages);
  // A page released: until the next commit it may still hold committed
  // bytes, so it is journaled if it is taken and written again.
  void NoteFreed(int32_t page_no);
  // Cuts the logical file to size at the next commit (after its commit
  // point); a later write past size cancels the cut.
  void CutFile(int64_t size);
  // Destruction commits what changed since the last commit, unless this
  // was called first: for an owner whose change failed half-way, so that
  // the next open rolls the store back instead. The journal file is then
  // left as it is, for that open.
  void Abandon() { abandoned_ = true; }
  // A write, growth, sync or journal step failed since the last commit
  // (the system refused it: a full disk, the file-size limit, a failing
  // disk). From then on the object writes nothing (writes come back short,
  // growth fails), Commit raises EStoreNeedsReopen and destruction
  // commits nothing and leaves the journal: the state on disk is the last
  // commit once the next open has rolled back what this one wrote.
  bool Failed() const { return failed_; }
  // True when the one failure was the sync of the last commit point: that
  // commit was made (a reopen keeps it) and nothing changed since.
  bool CommitStands() const { return commit_stands_; }
  // A store that is never used before it is complete and synced (the copy
  // that a repair makes) needs no journal.
  void DisableJournal();
  bool Journaling() const { return journal_ != nullptr; }
  // Pages waiting for the commit (for tests and benchmarks).
  size_t WaitingPages() const { return waiting_.size(); }

  // Takes source's password record, Encrypted flag and master key, so that
  // both stores code their pages alike, and saves the header.
  void ShareMasterKey(const TPageFileManager& source);

  // The header copy in memory; the other managers change its counts and
  // call SaveHeader.
  TStoreHeader& Header() { return header_; }
  const TStoreHeader& Header() const { return header_; }
  const std::string& MasterKey() const { return master_key_; }
  // False when the store is encrypted and the password given does not open
  // its password record.
  bool PasswordAccepted() const { return password_accepted_; }
  bool Encrypted() const { return header_.Encrypted != 0; }
  int32_t LastError() const { return last_error_; }
  bool ReadOnly() const { return read_only_; }
  bool Exclusive() const { return exclusive_; }
  bool InMemory() const { return in_memory_; }
  const std::string& FileName() const { return file_name_; }
  TQSFSHugeFile& File() { return *file_; }

 private:
  struct TWaitingPage {
    std::vector<uint8_t> bytes;  // the whole page as it is to be
    int64_t valid = 0;           // bytes that hold the page (read or written)
    int64_t length = 0;          // bytes from the page start that were written
  };

  void RollBackAtOpen(TPartFileFactory& factory);
  // A new store on disk, made under a passing name: syncs it and gives it
  // the store's name (raises, leaving neither name, when it cannot).
  void TakeName();
  // ReadPage into header and dest (data_size bytes of room), deciphering
  // bytes [from, from + count) of the data area only.
  bool ReadPageRange(TPageHeader& header, uint8_t* dest, int32_t page_no, int32_t data_size,
                     std::string_view key, bool skip_decrypt, uint8_t expected_type,
                     int32_t from, int32_t count, bool sum = true);
  // Deciphers bytes [from, from + count) of a data area of `size` bytes,
  // coded whole by `type`, into the same offsets of dest: the whole cipher
  // blocks that cover them, or the whole area when they reach its final
  // part. False as Code.
  bool DecodeRange(const uint8_t* stored, uint8_t* dest, int32_t size, int32_t from,
                   int32_t count, std::string_view key, uint8_t type);
  bool Protected(int32_t page_no) const;
  // The waiting copy of page page_no, made when missing: its bytes are read
  // from the file unless the write about to fill it covers `covered` bytes,
  // the whole page.
  TWaitingPage& Waiting(int32_t page_no, int64_t covered);
  // Writes count bytes at the start of page page_no (at once or waiting);
  // the bytes written.
  int64_t PutBytes(int32_t page_no, const uint8_t* bytes, int64_t count);
  // count bytes at the start of page page_no, as the store now has them:
  // a pointer valid until the next call, and the bytes there in got.
  const uint8_t* GetBytes(int32_t page_no, int64_t count, int64_t& got);
  void JournalWaiting();
  void WriteWaiting();
  // Runs a step that writes, grows or syncs the file or the journal: an
  // exception marks the object failed (see Failed) and passes on.
  template <class F>
  auto Guarded(F&& step) -> decltype(step());
  // Raises EStoreNeedsReopen when Failed.
  void CheckNotFailed() const;

  // The cipher keyed with key (master key when empty), chain reset.
  TCipher_Rijndael& CipherFor(std::string_view key);
  // Codes size bytes from source to dest (same or disjoint) by type.
  bool Code(bool encode, const uint8_t* source, uint8_t* dest, int32_t size,
            std::string_view key, uint8_t encryption_type);

  std::string file_name_;
  bool in_memory_;
  bool read_only_ = false;
  bool exclusive_ = true;
  std::unique_ptr<TQSFSHugeFile> file_;
  TStoreHeader header_;
  std::string master_key_;
  bool password_accepted_ = true;
  int32_t last_error_ = 0;

  // Key caches: the master key's cipher, and the last other key's.
  std::unique_ptr<TCipher_Rijndael> master_cipher_;
  std::unique_ptr<TCipher_Rijndael> other_cipher_;
  std::string other_key_;
  // One page as stored: header then data area.
  std::vector<uint8_t> io_;
  // Checked marks and plain data areas of file data pages read before
  // (store/page_cache.h); every page write drops its page, a cut what lies
  // beyond, a key change everything. Used only when cache_usable_.
  TPageCache cache_;
  bool cache_usable_ = false;

  TPartFileFactory factory_;
  std::unique_ptr<TStoreJournal> journal_;  // null: no journal
  int64_t committed_size_ = 0;              // the logical size at the last commit
  int64_t cut_ = -1;                        // size to cut to at the commit, -1 none
  bool changed_ = false;
  bool abandoned_ = false;
  bool failed_ = false;
  bool commit_stands_ = false;
  int64_t waiting_bytes_ = 0;
  std::map<int32_t, TWaitingPage> waiting_;
  // Buffers of waiting pages already written, kept for the next ones (up to
  // kMaxWaitingBytes): a commit of thousands of changed pages then does not
  // allocate a page buffer for each. Wiped when dropped.
  std::vector<std::vector<uint8_t>> spare_;
  std::unordered_set<int32_t> journaled_;  // old bytes synced in the journal
  std::unordered_set<int32_t> fresh_;      // free at the last commit
  std::unordered_set<int32_t> freed_;      // released since the last commit
};

}  // namespace vl
