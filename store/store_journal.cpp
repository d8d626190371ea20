/*
 * Keeps the earlier bytes of store pages in a side file, so that a transaction cut short can be
 * undone. Begin starts a transaction in memory, Add queues page records, and Harden writes and
 * syncs them, which must happen before the store changes those pages in place. Invalidate then
 * commits by zeroing the journal's header, while a header that still checks makes RollBack copy
 * the records back and cut the store to its committed size. The queue, the file end and the flags
 * for started, written and unsynced state are shared by these steps.
 */
#include "store/store_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "crypto/crc.h"
#include "crypto/random_key.h"
#include "store/disk_file.h"
#include "store/folder_sync.h"
#include "store/store_header.h"

namespace vl {

namespace {

constexpr char kSignature[8] = {'T', 'V', 'S', 'F', 'S', 'J', 'R', 'N'};

// Encoded as signature at 0, page size at 8, salt at 12, committed size at 16 and a CRC of those
// 24 bytes at 24. A zeroed header fails the signature test, which is what ends a transaction.
struct TJournalHeader {
  int32_t page_size = 0;
  uint32_t salt = 0;
  int64_t committed_size = 0;

  void Encode(uint8_t (&out)[TStoreJournal::kHeaderSize]) const {
    std::memset(out, 0, sizeof out);
    std::memcpy(out + 0, kSignature, 8);
    std::memcpy(out + 8, &page_size, 4);
    std::memcpy(out + 12, &salt, 4);
    std::memcpy(out + 16, &committed_size, 8);
    const uint32_t crc = CRC32(0, out, 24);
    std::memcpy(out + 24, &crc, 4);
  }

  // False for anything but a valid header of a plausible store.
  bool Decode(const uint8_t (&in)[TStoreJournal::kHeaderSize]) {
    uint32_t crc;
    std::memcpy(&crc, in + 24, 4);
    if (std::memcmp(in, kSignature, 8) != 0 || crc != CRC32(0, in, 24)) return false;
    std::memcpy(&page_size, in + 8, 4);
    std::memcpy(&salt, in + 12, 4);
    std::memcpy(&committed_size, in + 16, 8);
    // These bounds also protect RollBack: its buffer is one page, so at most 65536 bytes, and its
    // 64-bit offset arithmetic cannot overflow.
    return page_size >= TStoreHeader::kMinPageSize && page_size <= TStoreHeader::kMaxPageSize &&
           committed_size >= 0 && committed_size <= (int64_t{1} << 62);
  }
};

// The salt ties a record to its transaction. Invalidate clears only the header, so older records
// can still lie behind the new ones; summed with another salt, they fail here and end the replay.
// Page number and length are covered too, so a damaged record head is also noticed.
uint32_t RecordChecksum(uint32_t salt, int32_t page_no, int32_t length, const uint8_t* bytes) {
  uint8_t head[12];
  std::memcpy(head + 0, &salt, 4);
  std::memcpy(head + 4, &page_no, 4);
  std::memcpy(head + 8, &length, 4);
  return CRC32(CRC32(0, head, sizeof head), bytes, static_cast<size_t>(length));
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::unique_ptr<TQSFSAbstractFile> MakeFile(const TPartFileFactory& factory,
                                            const std::string& name, bool read_only) {
  return factory ? factory(name, read_only, false, false)
                 : MakeDefaultPartFile(name, read_only, false, false);
}

// The journal opened for reading with a valid header, or null.
std::unique_ptr<TQSFSAbstractFile> OpenValid(const std::string& name,
                                             const TPartFileFactory& factory,
                                             TJournalHeader& header) {
  if (!Exists(name)) return nullptr;
  auto file = MakeFile(factory, name, true);
  if (!file->Open(false)) return nullptr;
  uint8_t raw[TStoreJournal::kHeaderSize];
  file->SetPosition(0);
  if (file->Read(raw, sizeof raw) != static_cast<int64_t>(sizeof raw) || !header.Decode(raw)) {
    return nullptr;
  }
  return file;
}

}  // namespace

EStoreNeedsRecovery::EStoreNeedsRecovery(const std::string& file_name)
    : Exception("The file \"" + file_name +
                "\" was not closed properly and its last changes must be undone before it can "
                "be read. Open it once for reading and writing (with write permission to its "
                "folder) to recover it.") {}

std::string TStoreJournal::NameFor(const std::string& store_file_name) {
  return store_file_name + "-journal";
}

// Touches no file; the journal is opened by the first write that needs it.
TStoreJournal::TStoreJournal(const std::string& store_file_name, TPartFileFactory factory)
    : name_(NameFor(store_file_name)), factory_(std::move(factory)) {}

TStoreJournal::~TStoreJournal() = default;

void TStoreJournal::Open() {
  if (file_) return;
  auto file = MakeFile(factory_, name_, false);
  made_ = !Exists(name_);
  if (!file->Open(made_) && (made_ || !file->Open(true))) {
    throw Exception("TStoreJournal - cannot open the journal \"" + name_ + "\"");
  }
  file_ = std::move(file);
}

// A second call within a transaction changes nothing: the committed size and salt of the first
// stay in force. The queue starts with room for the header, so that header and first records can
// go out in one write.
void TStoreJournal::Begin(int64_t committed_size, int32_t page_size) {
  if (started_) return;
  FillRandomKey(&salt_, sizeof salt_);
  committed_size_ = committed_size;
  page_size_ = page_size;
  records_ = 0;
  end_ = kHeaderSize;
  header_written_ = false;
  queue_.assign(kHeaderSize, 0);
  started_ = true;
}

// The bytes must be the page's content as of the last commit. Replay runs in file order, so if a
// page were recorded twice, the later record would win.
void TStoreJournal::Add(int32_t page_no, const uint8_t* bytes, int32_t count) {
  if (!started_) throw EInternalError("TStoreJournal.Add - no transaction");
  uint8_t head[kRecordHeaderSize];
  const uint32_t crc = RecordChecksum(salt_, page_no, count, bytes);
  std::memcpy(head + 0, &page_no, 4);
  std::memcpy(head + 4, &count, 4);
  std::memcpy(head + 8, &crc, 4);
  // Appended without zero-filling the room first.
  queue_.insert(queue_.end(), head, head + kRecordHeaderSize);
  queue_.insert(queue_.end(), bytes, bytes + count);
  ++records_;
  // Bounds the memory held. This writes without syncing, so the records protect nothing until
  // Harden has run.
  if (queue_.size() >= kQueueBytes) WriteQueued();
}

void TStoreJournal::WriteQueued() {
  const auto queued = static_cast<int64_t>(queue_.size()) - kHeaderSize;
  if (queued == 0 && header_written_) return;
  Open();
  // The first write of a transaction carries the header with its records.
  int64_t at = end_;
  // Later writes skip the header room at the front of the queue and append at end_; only the first
  // write of a transaction fills it and starts at 0.
  const uint8_t* from = queue_.data() + kHeaderSize;
  int64_t count = queued;
  if (!header_written_) {
    TJournalHeader header{page_size_, salt_, committed_size_};
    uint8_t raw[kHeaderSize];
    header.Encode(raw);
    std::memcpy(queue_.data(), raw, kHeaderSize);
    at = 0;
    from = queue_.data();
    count += kHeaderSize;
  }
  file_->SetPosition(at);
  // Both flags change before the write because even a failed one may have altered the file,
  // perhaps leaving a valid header there.
  unsynced_ = true;
  cleared_ = false;
  if (file_->Write(from, count) != count) {
    throw Exception("TStoreJournal - cannot write the journal \"" + name_ + "\"");
  }
  end_ = at + count;
  header_written_ = true;
  queue_.resize(kHeaderSize);
}

// Must return before a recorded page is overwritten in the store. An exception means that the old
// bytes may not be durable, so the overwrite must not follow.
void TStoreJournal::Harden() {
  if (!started_) return;
  WriteQueued();
  if (!unsynced_) return;
  if (!file_->Flush()) {
    throw Exception("TStoreJournal - cannot write the journal \"" + name_ + "\"");
  }
  unsynced_ = false;
  if (made_) {
    // Until its folder entry is durable a crash may lose the journal:
    // nothing of the store may change in place before.
    if (!SyncFolder(ExtractFilePath(name_))) {
      throw Exception("TStoreJournal - cannot write the journal \"" + name_ + "\"");
    }
    made_ = false;
  }
}

// The store's new pages must be durable before this call, since nothing can undo them afterwards.
// True means the commit is finished; false means that the header was overwritten but the clearing
// was cut short or its sync failed.
bool TStoreJournal::Invalidate() {
  if (!started_) return true;
  queue_.clear();
  unsynced_ = false;
  if (!header_written_) {  // nothing of it ever reached the file
    started_ = false;
    return true;
  }
  // The first byte written is the commit point: from it on the header no
  // longer checks. A write that wrote nothing leaves the journal valid for
  // the next open; one cut short has still made the commit.
  const uint8_t zero[kHeaderSize] = {};
  file_->SetPosition(0);
  const int64_t put = file_->Write(zero, kHeaderSize);
  if (put <= 0) {
    throw Exception("TStoreJournal - cannot write the journal \"" + name_ + "\"");
  }
  started_ = false;
  header_written_ = false;
  if (put < kHeaderSize || !file_->Flush()) return false;
  cleared_ = true;
  return true;
}

// Does nothing while a started transaction has its header in the file. One that exists only in
// memory is dropped.
void TStoreJournal::Remove() {
  if (started_ && header_written_) return;  // still needed for a rollback
  started_ = false;
  if (!file_ && !Exists(name_)) return;
  if (file_) file_->Close();
  file_.reset();
  // A journal this object cleared itself (its zeroed header synced) can do
  // no harm should a crash bring its name back: its removal needs no sync
  // of the folder. Any other may be a valid one left behind.
  const bool harmless = cleared_;
  cleared_ = false;
  if (RemoveEntry(name_) && !harmless) SyncFolder(ExtractFilePath(name_));
}

bool TStoreJournal::Hot(const std::string& store_file_name, const TPartFileFactory& factory) {
  TJournalHeader header;
  return OpenValid(NameFor(store_file_name), factory, header) != nullptr;
}

// Returns false, with the store untouched, when there is no valid journal. The store is synced
// before the journal is cleared, so a crash in between leaves the journal valid and the next
// replay writes the same bytes again.
bool TStoreJournal::RollBack(TQSFSHugeFile& store, const TPartFileFactory& factory) {
  const std::string name = NameFor(store.FileName());
  TJournalHeader header;
  auto journal = OpenValid(name, factory, header);
  if (!journal) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(header.page_size));
  int64_t at = kHeaderSize;
  for (;;) {
    uint8_t head[kRecordHeaderSize];
    journal->SetPosition(at);
    if (journal->Read(head, kRecordHeaderSize) != kRecordHeaderSize) break;
    int32_t page_no, length;
    uint32_t crc;
    std::memcpy(&page_no, head + 0, 4);
    std::memcpy(&length, head + 4, 4);
    std::memcpy(&crc, head + 8, 4);
    // A record must end within the committed size. With 4096-byte pages and a committed size of
    // 16384, a full page 3 ends at 12288 + 4096 = 16384 and is accepted, while page 4 is refused.
    // The first record that is short, out of range or fails its checksum ends the replay; this
    // relies on Harden having synced every record whose page was changed.
    if (page_no < 0 || length <= 0 || length > header.page_size ||
        int64_t{page_no} * header.page_size + length > header.committed_size) {
      break;
    }
    if (journal->Read(bytes.data(), length) != length ||
        RecordChecksum(header.salt, page_no, length, bytes.data()) != crc) {
      break;
    }
    store.SetPosition(int64_t{page_no} * header.page_size);
    store.WriteBuffer(bytes.data(), length);
    at += kRecordHeaderSize + length;
  }
  // Drops pages the store grew by since the commit, which have no earlier content to restore.
  if (store.GetSize() > header.committed_size) store.SetSize(header.committed_size);
  if (!store.Flush() && !store.InMemory()) {
    throw Exception("TStoreJournal.RollBack - cannot sync \"" + store.FileName() + "\"");
  }
  // Closes the reading handle before the journal is opened again for writing.
  journal.reset();
  if (!store.InMemory()) {
    auto writable = MakeFile(factory, name, false);
    // The header is zeroed and synced before the name is removed, so a journal whose name comes
    // back after a crash is not replayed over later commits.
    const uint8_t zero[kHeaderSize] = {};
    if (!writable->Open(false) || writable->Write(zero, kHeaderSize) != kHeaderSize ||
        !writable->Flush()) {
      throw Exception("TStoreJournal.RollBack - cannot clear \"" + name + "\"");
    }
    writable->Close();
    if (RemoveEntry(name)) SyncFolder(ExtractFilePath(name));
  }
  return true;
}

// False covers both no valid journal and a store in use. Once a rollback is due, a failure to open
// the store or to replay is reported as EStoreNeedsRecovery, in place of the underlying error.
bool TStoreJournal::RollBackClosed(const std::string& store_file_name,
                                   const TPartFileFactory& factory) {
  if (!Hot(store_file_name, factory) || PartFileInUse(store_file_name)) return false;
  TQSFSHugeFile writable(store_file_name, false, false, false, -1, factory);
  bool opened = false;
  try {
    opened = writable.Open(false, true);
  } catch (const Exception&) {
  }
  if (!opened) throw EStoreNeedsRecovery(store_file_name);
  try {
    return RollBack(writable, factory);
  } catch (const Exception&) {
    throw EStoreNeedsRecovery(store_file_name);
  }
}

}  // namespace vl
