#include "store/page_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "crypto/checksum.h"
#include "crypto/secure_wipe.h"
#include "platform/disk_space.h"
#include "platform/memory_status.h"
#include "store/corruption.h"
#include "store/disk_file.h"
#include "store/folder_sync.h"
#include "store/integer_array.h"
#include "store/map_geometry.h"
#include "store/store_status.h"

namespace vl {

namespace {

constexpr int32_t kPageHeaderSize = static_cast<int32_t>(TPageHeader::kSize);
// The passing name of a store on disk while it is made.
constexpr const char* kCreatingSuffix = "-creating";

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void CheckArguments(int32_t page_size, int32_t extent_page_count) {
  if (page_size < TStoreHeader::kMinPageSize) {
    throw Exception("TPageFileManager.Create - page size should be >= " +
                    std::to_string(TStoreHeader::kMinPageSize) + "bytes .");
  }
  if (extent_page_count <= 0) {
    throw Exception("TPageFileManager.Create - extent page count should be >= 1 Page.");
  }
}

}  // namespace

TPageFileManager::TPageFileManager(std::string file_name, uint16_t open_mode,
                                   std::string_view password, std::string_view question,
                                   std::string_view answer, bool in_memory, int32_t page_size,
                                   int32_t extent_page_count, int64_t max_part_size,
                                   TPartFileFactory factory)
    : file_name_(std::move(file_name)), in_memory_(in_memory), factory_(factory) {
  CheckArguments(page_size, extent_page_count);
  if (open_mode == kCreateMode) {
    if (page_size > TStoreHeader::kMaxPageSize) {
      throw Exception("TPageFileManager.Create - page size should be <= " +
                      std::to_string(TStoreHeader::kMaxPageSize) + " bytes.");
    }
    if (extent_page_count > TStoreHeader::kMaxExtentPageCount) {
      throw Exception("TPageFileManager.Create - extent page count should be <= " +
                      std::to_string(TStoreHeader::kMaxExtentPageCount) + " Pages.");
    }
    read_only_ = false;
    exclusive_ = true;
    // Creating deletes the old part files first: never those of a store
    // that someone holds open for writing.
    if (!in_memory_ && PartFileInUse(file_name_)) throw EStoreInUse(file_name_);
    // On disk the store is made under a passing name and takes its own
    // only once its header is durable (MakeNameDurable): a crash never
    // leaves a file of the store's name that does not open.
    if (!in_memory_) {
      TQSFSHugeFile old(file_name_, false, false, false, -1, factory_);
      if (PathExists(file_name_)) old.DeleteAllPartFiles();
    }
    file_ = std::make_unique<TQSFSHugeFile>(in_memory_ ? file_name_ : file_name_ + kCreatingSuffix,
                                            read_only_, exclusive_, in_memory_, max_part_size,
                                            std::move(factory));
    if (!file_->Open(true, false)) {
      throw Exception("TPageFileManager.Create - cannot create " + file_name_);
    }
    if (!in_memory_) {
      // A journal left by a store of this name belongs to what was replaced.
      journal_ = std::make_unique<TStoreJournal>(file_name_, factory_);
      journal_->Remove();
    }
    std::memcpy(header_.Signature, TStoreHeader::kSignature.data(), 8);
    header_.Version = TStoreHeader::kVersion;
    header_.PageSize = page_size;
    header_.ExtentPageCount = extent_page_count;
    header_.FirstDataPage = TStoreHeader::kFirstDataPage;
    header_.PageCount = 1;
    if (!password.empty()) {
      CreatePasswordRecord(header_.PasswordRecord, password, question, answer);
      header_.Encrypted = 1;
    }
    SaveHeader();
    if (!in_memory_) {
      TakeName();
      // The empty store is the first committed state: the first change of
      // its header goes through the journal like any later one.
      committed_size_ = file_->GetSize();
    }
    if (header_.Encrypted != 0) CheckPasswordRecord(header_.PasswordRecord, password, master_key_);
  } else {
    read_only_ = (open_mode & 3) == 0;
    exclusive_ = (open_mode & 0x10) != 0;
    struct stat st;
    if (::stat(file_name_.c_str(), &st) != 0) {
      throw Exception("File '" + file_name_ + "' not found");
    }
    file_ = std::make_unique<TQSFSHugeFile>(file_name_, read_only_, exclusive_, in_memory_, -1,
                                            std::move(factory));
    if (!file_->Open(false, true)) {
      file_.reset();
      if (!in_memory_ && PartFileInUse(file_name_)) throw EStoreInUse(file_name_);
      RaiseCorrupted(0, -1, "File " + ExtractFileName(file_name_) + " has corrupted header.");
    }
    RollBackAtOpen(factory_);
    if (!read_only_ && !in_memory_) journal_ = std::make_unique<TStoreJournal>(file_name_, factory_);
    committed_size_ = file_->GetSize();
    LoadHeader();
    if (header_.Encrypted != 0 &&
        !CheckPasswordRecord(header_.PasswordRecord, password, master_key_)) {
      // A wrong key would decipher pages into garbage and encipher new ones
      // unreadably: without the right password there is no key at all.
      SecureWipe(master_key_);
      password_accepted_ = false;
    }
  }
  io_.resize(static_cast<size_t>(header_.PageSize));
  cache_.SetDataSize(PageDataSize());
  // A store that another process may write at the same time (a read-only
  // open takes no lock) could change under the cache.
  cache_usable_ = !read_only_ || exclusive_ || in_memory_;
}

TPageFileManager::~TPageFileManager() {
  SecureWipe(master_key_);
  SecureWipe(other_key_);
  // What was changed since the last commit is committed, unless the owner
  // abandoned it (a change that failed half-way) or a step failed.
  if (changed_ && !abandoned_ && !failed_) {
    try {
      Commit();
    } catch (...) {
    }
  }
  for (auto& [page_no, waiting] : waiting_) SecureWipe(waiting.bytes.data(), waiting.bytes.size());
  // A journal that still protects pages changed in place stays for the
  // next open; an idle one goes. After a failure or an abandoned change
  // the file stays as it is: whether it is valid is for the next open to
  // see, which rolls the store back by it.
  if (journal_ && !abandoned_ && !failed_) {
    try {
      journal_->Remove();
    } catch (...) {
    }
  }
}

void TPageFileManager::RollBackAtOpen(TPartFileFactory& factory) {
  if (in_memory_ || !read_only_) {
    // Writable: this open holds the store, so a valid journal is a crash's.
    // In memory: the copy is put back; the files on disk stay as they are.
    TStoreJournal::RollBack(*file_, factory);
    return;
  }
  // A writer that holds the store owns its journal, which is live.
  if (!TStoreJournal::RollBackClosed(file_name_, factory)) return;
  file_->Close();
  if (!file_->Open(false, true)) {
    RaiseCorrupted(0, -1, "File " + ExtractFileName(file_name_) + " has corrupted header.");
  }
}

void TPageFileManager::LoadHeader() {
  uint8_t raw[TStoreHeader::kSize];
  file_->SetPosition(0);
  file_->ReadBuffer(raw, sizeof raw);
  TStoreHeader header = TStoreHeader::Decode(raw);
  if (!header.SignatureValid()) RaiseCorrupted(0, 0, kCorruptedHeaderMessage);
  if (header.CheckWord != TStoreHeader::ComputeCheckWord(raw)) {
    RaiseCorrupted(0, 8, kCorruptedHeaderMessage);
  }
  header.CheckGeometry();
  header_ = header;
}

void TPageFileManager::SaveHeader() {
  if (read_only_) return;
  uint8_t raw[TStoreHeader::kSize];
  header_.Encode(raw);
  header_.CheckWord = TStoreHeader::ComputeCheckWord(raw);
  std::memcpy(raw + 8, &header_.CheckWord, 4);
  if (PutBytes(0, raw, sizeof raw) != static_cast<int64_t>(sizeof raw)) {
    throw Exception("TQSFSHugeFile.WriteBuffer - Stream write error");
  }
}

TCipher_Rijndael& TPageFileManager::CipherFor(std::string_view key) {
  // An empty master key (no password, or a refused one) leaves the cipher
  // unkeyed: coding under it raises, which the callers report as failure.
  TCipher_Rijndael* cipher;
  if (key.empty() || key == master_key_) {
    if (!master_cipher_) master_cipher_ = std::make_unique<TCipher_Rijndael>(master_key_);
    cipher = master_cipher_.get();
  } else {
    if (!other_cipher_ || key != other_key_) {
      SecureWipe(other_key_);
      other_cipher_.reset();
      other_key_.assign(key);
      other_cipher_ = std::make_unique<TCipher_Rijndael>(other_key_);
    }
    cipher = other_cipher_.get();
  }
  cipher->ResetChain();
  return *cipher;
}

bool TPageFileManager::Code(bool encode, const uint8_t* source, uint8_t* dest, int32_t size,
                            std::string_view key, uint8_t encryption_type) {
  if (encryption_type == kEncryptionNone) {
    if (dest != source) std::memcpy(dest, source, static_cast<size_t>(size));
    return true;
  }
  if (encryption_type != kEncryptionRijndael) {
    if (encode) throw Exception("TPageFileManager.EncodeBuffer - Unknown encryption type");
    return false;
  }
  try {
    TCipher_Rijndael& cipher = CipherFor(key);
    if (encode) {
      cipher.EncodeBuffer(source, dest, static_cast<size_t>(size));
    } else {
      cipher.DecodeBuffer(source, dest, static_cast<size_t>(size));
    }
  } catch (const Exception&) {
    return false;
  }
  return true;
}

bool TPageFileManager::EncodeBuffer(uint8_t* data, int32_t size, std::string_view key,
                                    uint8_t encryption_type) {
  return Code(true, data, data, size, key, encryption_type);
}

bool TPageFileManager::DecodeBuffer(uint8_t* data, int32_t size, std::string_view key,
                                    uint8_t encryption_type) {
  return Code(false, data, data, size, key, encryption_type);
}

bool TPageFileManager::DecodeRange(const uint8_t* stored, uint8_t* dest, int32_t size,
                                   int32_t from, int32_t count, std::string_view key,
                                   uint8_t type) {
  if (from == 0 && count == size) return Code(false, stored, dest, size, key, type);
  if (type == kEncryptionNone) {
    std::memcpy(dest + from, stored + from, static_cast<size_t>(count));
    return true;
  }
  if (type != kEncryptionRijndael) return false;
  try {
    TCipher_Rijndael& cipher = CipherFor(key);
    const auto block = static_cast<int32_t>(cipher.BlockSize());
    const int32_t first = from / block;
    const int32_t end = (from + count + block - 1) / block;
    // The final part of an area that is not whole blocks is coded from the
    // chain's end: such a read deciphers the whole area.
    if (end > size / block) return Code(false, stored, dest, size, key, type);
    cipher.DecodeBlockRange(stored, static_cast<size_t>(first), static_cast<size_t>(end - first),
                            dest + static_cast<ptrdiff_t>(first) * block);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

bool TPageFileManager::ReadPage(TPageBuffer& page, int32_t page_no, int32_t data_size,
                                std::string_view key, bool skip_decrypt, uint8_t expected_type) {
  if (data_size < 0) data_size = PageDataSize();
  if (data_size > 0 && page.Data.size() < static_cast<size_t>(data_size)) {
    throw Exception("TPageFileManager.ReadPage - pData is nil.");
  }
  return ReadPageRange(page.Header, page.Data.data(), page_no, data_size, key, skip_decrypt,
                       expected_type, 0, std::clamp(data_size, 0, PageDataSize()));
}

bool TPageFileManager::ReadPagePart(TPageBuffer& page, int32_t page_no, std::string_view key,
                                    int32_t from, int32_t count, uint8_t expected_type) {
  const int32_t size = PageDataSize();
  if (from < 0 || count < 0 || from > size - count) {
    throw EInternalError("TPageFileManager.ReadPagePart - range beyond the page");
  }
  if (page.Data.size() < static_cast<size_t>(size)) {
    throw Exception("TPageFileManager.ReadPage - pData is nil.");
  }
  return ReadPageRange(page.Header, page.Data.data(), page_no, size, key, false, expected_type,
                       from, count);
}

const uint8_t* TPageFileManager::ReadFileData(TPageBuffer& page, int32_t page_no,
                                              std::string_view key, int32_t from, int32_t count) {
  const int32_t size = PageDataSize();
  if (from < 0 || count < 0 || from > size - count) {
    throw EInternalError("TPageFileManager.ReadFileData - range beyond the page");
  }
  // Pages of a file with a key of its own are read as before: the cache
  // keeps no second copy of such keys' plain bytes.
  // A page number outside the store (a damaged map) is left to the read's
  // own error, and never makes room in the cache.
  if (cache_usable_ && key.empty() && page_no >= TStoreHeader::kFirstDataPage &&
      page_no < header_.PageCount) {
    if (const uint8_t* held = cache_.Find(page_no)) {
      last_error_ = kStatusOk;
      return held;
    }
    if (count < size) {
      if (uint8_t* slot = cache_.Put(page_no)) {
        TPageHeader header;
        if (ReadPageRange(header, slot, page_no, size, key, false, kPageTypeFileData, 0, size)) {
          cache_.MarkChecked(page_no);
          return slot;
        }
        cache_.Drop(page_no);
        return nullptr;
      }
    }
    if (page.Data.size() < static_cast<size_t>(size)) {
      throw Exception("TPageFileManager.ReadPage - pData is nil.");
    }
    const bool checked = cache_.Checked(page_no);
    if (!ReadPageRange(page.Header, page.Data.data(), page_no, size, key, false,
                       kPageTypeFileData, from, count, !checked)) {
      return nullptr;
    }
    if (!checked) cache_.MarkChecked(page_no);
    return page.Data.data();
  }
  if (page.Data.size() < static_cast<size_t>(size)) {
    throw Exception("TPageFileManager.ReadPage - pData is nil.");
  }
  if (!ReadPageRange(page.Header, page.Data.data(), page_no, size, key, false, kPageTypeFileData,
                     from, count)) {
    return nullptr;
  }
  return page.Data.data();
}

bool TPageFileManager::ReadPageRange(TPageHeader& header, uint8_t* dest, int32_t page_no,
                                     int32_t data_size, std::string_view key, bool skip_decrypt,
                                     uint8_t expected_type, int32_t from, int32_t count,
                                     bool sum) {
  last_error_ = kStatusOk;
  if (data_size > PageDataSize()) throw EInternalError("TPageFileManager.ReadPage - data size beyond the page");
  if (page_no < TStoreHeader::kFirstDataPage || page_no >= header_.PageCount) {
    last_error_ = kStatusBadPageNo;
    return false;
  }
  int64_t got = 0;
  const uint8_t* bytes = GetBytes(page_no, kPageHeaderSize + data_size, got);
  if (got < kPageHeaderSize) {
    last_error_ = kStatusHeaderRead;
    return false;
  }
  header = TPageHeader::Decode(bytes);
  if (expected_type != kPageTypeAny && header.PageType != expected_type) {
    last_error_ = kStatusWrongPageType;
    return false;
  }
  if (data_size == 0) return true;
  if (got < kPageHeaderSize + data_size) {
    last_error_ = kStatusDataRead;
    return false;
  }
  // A checksum type this store does not know checks nothing: such a page is
  // damaged, never taken as it stands.
  if (header.ChecksumType != kChecksumXor && header.ChecksumType != kChecksumCrc16) {
    last_error_ = kStatusChecksum;
    return false;
  }

  // Deciphering first pulls the stored bytes into the processor's cache
  // while the cipher works, so that the checksum then reads them from
  // there; a checksum mismatch is still reported before a deciphering
  // failure, and the caller's data area holds nothing of use after either.
  const uint8_t* stored = bytes + kPageHeaderSize;
  const uint8_t type = skip_decrypt ? kEncryptionNone : header.EncryptionType;
  const bool deciphered = DecodeRange(stored, dest, data_size, from, count, key, type);
  if (sum && !CheckChecksum(stored, static_cast<size_t>(data_size), header.ChecksumType,
                     header.Checksum)) {
    last_error_ = kStatusChecksum;
    return false;
  }
  if (!deciphered) {
    last_error_ = kStatusDecipher;
    return false;
  }
  // Directory pages of an encrypted store, and data pages of a file coded
  // under the master key or a key of its own, are enciphered: a page that
  // says otherwise was not written by the store (plain bytes put there by
  // someone without the key would read as the user's data). The one
  // exception is the zero-filled plain page that growing a file writes
  // before anything is written into it.
  const bool must_be_enciphered =
      !skip_decrypt &&
      ((expected_type == kPageTypeDirectory && Encrypted()) ||
       (expected_type == kPageTypeFileData && (Encrypted() || !key.empty())));
  if (must_be_enciphered && header.EncryptionType != kEncryptionRijndael &&
      !(expected_type == kPageTypeFileData && header.EncryptionType == kEncryptionNone &&
        std::all_of(stored, stored + data_size, [](uint8_t b) { return b == 0; }))) {
    last_error_ = kStatusDecipher;
    return false;
  }
  return true;
}

bool TPageFileManager::ReadPageUnchecked(TPageBuffer& page, int32_t page_no, int32_t data_size,
                                         uint8_t expected_type) {
  if (data_size <= 0 || data_size > PageDataSize() ||
      page.Data.size() < static_cast<size_t>(data_size) || page_no < TStoreHeader::kFirstDataPage ||
      page_no >= header_.PageCount) {
    return false;
  }
  int64_t got = 0;
  const uint8_t* bytes = GetBytes(page_no, kPageHeaderSize + data_size, got);
  if (got < kPageHeaderSize + data_size) return false;
  page.Header = TPageHeader::Decode(bytes);
  if (page.Header.PageType != expected_type) return false;
  return Code(false, bytes + kPageHeaderSize, page.Data.data(), data_size, {},
              page.Header.EncryptionType);
}

bool TPageFileManager::WritePage(TPageBuffer& page, int32_t page_no, int32_t data_size,
                                 std::string_view key, bool raw) {
  last_error_ = kStatusOk;
  // Whatever happens below, the page's cached plain bytes may no longer
  // be what it holds.
  cache_.Drop(page_no);
  if (data_size < 0) data_size = PageDataSize();
  if (data_size > PageDataSize()) throw EInternalError("TPageFileManager.WritePage - data size beyond the page");
  if (page.Data.empty()) data_size = 0;
  if (data_size > 0 && page.Data.size() < static_cast<size_t>(data_size)) {
    throw EInternalError("TPageFileManager.WritePage - data buffer smaller than the size");
  }
  if (page_no < TStoreHeader::kFirstDataPage) {
    last_error_ = kStatusBadPageNo;
    return false;
  }
  uint8_t* stored = io_.data() + kPageHeaderSize;
  if (data_size > 0) {
    const uint8_t type = raw ? kEncryptionNone : page.Header.EncryptionType;
    if (!Code(true, page.Data.data(), stored, data_size, key, type)) {
      last_error_ = kStatusEncipher;
      return false;
    }
    page.Header.Checksum =
        CalcChecksum(stored, static_cast<size_t>(data_size), page.Header.ChecksumType);
  }
  page.Header.Encode(io_.data());
  const int64_t put = PutBytes(page_no, io_.data(), kPageHeaderSize + data_size);
  if (put < kPageHeaderSize) {
    last_error_ = kStatusHeaderWrite;
    return false;
  }
  if (put < kPageHeaderSize + data_size) {
    last_error_ = kStatusDataWrite;
    return false;
  }
  return true;
}

void TPageFileManager::ShareMasterKey(const TPageFileManager& source) {
  header_.PasswordRecord = source.header_.PasswordRecord;
  header_.Encrypted = source.header_.Encrypted;
  SecureWipe(master_key_);
  cache_.Clear();
  master_key_ = source.master_key_;
  password_accepted_ = source.password_accepted_;
  master_cipher_.reset();
  SaveHeader();
}

bool TPageFileManager::AddPages(int32_t count) {
  if (failed_ || count < 0 || int64_t{header_.PageCount} + count > INT32_MAX) return false;
  const int64_t new_size = (int64_t{header_.PageCount} + count) * header_.PageSize;
  try {
    changed_ = true;
    file_->SetSize(new_size);
    if (file_->GetSize() != new_size) {
      failed_ = true;
      return false;
    }
  } catch (const Exception&) {
    // The file may have grown in part (a part file added): the store is
    // no longer as the maps say, and commits nothing more.
    failed_ = true;
    return false;
  }
  cut_ = -1;
  // Page numbers from the old end on name new pages now.
  cache_.DropFrom(header_.PageCount);
  header_.PageCount += count;
  SaveHeader();
  return true;
}

void TPageFileManager::InitPageBuffer(TPageBuffer& page) const {
  page.Header = TPageHeader();
  page.Data.assign(static_cast<size_t>(PageDataSize()), 0);
}

void TPageFileManager::FreePageBuffer(TPageBuffer& page) {
  page.Data.clear();
  page.Data.shrink_to_fit();
}

int64_t TPageFileManager::GetFreeSpace() const {
  if (in_memory_) return static_cast<int64_t>(AvailablePhysicalMemory());
  return std::max<int64_t>(FreeDiskSpace(ExtractFilePath(file_name_)), 0);
}

bool TPageFileManager::RenameFile(const std::string& new_name) {
  CheckNotFailed();
  if (in_memory_) {
    if (!file_->RenameFile(new_name)) return false;
    file_name_ = file_->FileName();
    return true;
  }
  Commit();
  if (journal_) journal_->Remove();
  file_->Close();
  const bool renamed = file_->RenameFile(new_name);
  file_name_ = file_->FileName();
  if (!file_->Open(false, true)) {
    failed_ = true;
    throw Exception("TPageFileManager.RenameFile - cannot reopen " + file_name_);
  }
  if (journal_) journal_ = std::make_unique<TStoreJournal>(file_name_, factory_);
  return renamed;
}

bool TPageFileManager::DeleteFile() {
  cache_.Clear();
  file_->Close();
  waiting_.clear();
  if (journal_) journal_->Remove();
  journal_.reset();
  return file_->DeleteAllPartFiles();
}

// ---- transactions ---------------------------------------------------------------

bool TPageFileManager::Protected(int32_t page_no) const {
  return journal_ && PageOffset(page_no) < committed_size_ && !fresh_.contains(page_no) &&
         !journaled_.contains(page_no);
}

TPageFileManager::TWaitingPage& TPageFileManager::Waiting(int32_t page_no, int64_t covered) {
  auto [it, made] = waiting_.try_emplace(page_no);
  TWaitingPage& w = it->second;
  if (made) {
    if (!spare_.empty()) {
      w.bytes = std::move(spare_.back());
      spare_.pop_back();
    }
    w.bytes.resize(static_cast<size_t>(header_.PageSize));
    // A write of the whole page leaves nothing of the old bytes to keep.
    if (covered < header_.PageSize) {
      file_->SetPosition(PageOffset(page_no));
      w.valid = file_->Read(w.bytes.data(), header_.PageSize);
      if (w.valid < header_.PageSize) {
        std::fill(w.bytes.begin() + std::max<int64_t>(w.valid, 0), w.bytes.end(), 0);
      }
    }
    waiting_bytes_ += header_.PageSize;
  }
  return w;
}

int64_t TPageFileManager::PutBytes(int32_t page_no, const uint8_t* bytes, int64_t count) {
  // After a failed step nothing more reaches the file.
  if (failed_) return 0;
  changed_ = true;
  if (cut_ >= 0) cut_ = std::max(cut_, PageOffset(page_no) + header_.PageSize);
  if (Protected(page_no)) {
    TWaitingPage& w = Waiting(page_no, count);
    std::memcpy(w.bytes.data(), bytes, static_cast<size_t>(count));
    w.length = std::max(w.length, count);
    w.valid = std::max(w.valid, count);
    if (waiting_bytes_ > kMaxWaitingBytes) {
      Guarded([&] {
        JournalWaiting();
        WriteWaiting();
      });
    }
    return count;
  }
  // Written with a write call even where the file is mapped: a page dirtied
  // through the mapping is write-protected again by every sync (a TLB
  // flush on each processor) and faults on its next write.
  file_->SetPosition(PageOffset(page_no));
  const int64_t put = Guarded([&] { return file_->Write(bytes, count); });
  if (put < count) failed_ = true;
  return put;
}

template <class F>
auto TPageFileManager::Guarded(F&& step) -> decltype(step()) {
  try {
    return step();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

void RaiseStoreNeedsReopen(const std::string& file_name) {
  throw EStoreNeedsReopen("TQSingleFileSystem - a change failed half-way; the store \"" +
                          file_name + "\" must be opened again");
}

void TPageFileManager::CheckNotFailed() const {
  if (failed_) RaiseStoreNeedsReopen(file_name_);
}

const uint8_t* TPageFileManager::GetBytes(int32_t page_no, int64_t count, int64_t& got) {
  if (!waiting_.empty()) {
    auto it = waiting_.find(page_no);
    if (it != waiting_.end()) {
      got = std::min(count, it->second.valid);
      return it->second.bytes.data();
    }
  }
  file_->SetPosition(PageOffset(page_no));
  // Straight from the file's mapping when it has one, else through io_.
  if (const uint8_t* view = file_->ReadView(count)) {
    got = count;
    return view;
  }
  got = file_->Read(io_.data(), count);
  return io_.data();
}

void TPageFileManager::JournalWaiting() {
  journal_->Begin(committed_size_, header_.PageSize);
  std::vector<uint8_t> old;
  for (const auto& [page_no, w] : waiting_) {
    const int64_t at = PageOffset(page_no);
    const int64_t length = std::min<int64_t>(header_.PageSize, committed_size_ - at);
    // The file still holds the committed bytes: nothing wrote them since.
    // They go to the journal from the file's mapping when it has one.
    file_->SetPosition(at);
    const uint8_t* bytes = file_->ReadView(length);
    if (bytes == nullptr) {
      old.resize(static_cast<size_t>(header_.PageSize));
      if (file_->Read(old.data(), length) != length) {
        throw Exception("TPageFileManager.Commit - cannot read page " + std::to_string(page_no) +
                        " of " + file_name_);
      }
      bytes = old.data();
    }
    journal_->Add(page_no, bytes, static_cast<int32_t>(length));
  }
  journal_->Harden();
  for (const auto& [page_no, w] : waiting_) journaled_.insert(page_no);
}

void TPageFileManager::WriteWaiting() {
  // Whole pages that follow one another in the file go out in one write of
  // up to kRunBytes (a write call per page cost more than the copy).
  constexpr size_t kRunBytes = size_t{256} << 10;
  std::vector<uint8_t> run;
  int32_t run_first = 0;
  int64_t run_next = -1;  // the page that may join the run
  auto write_run = [&] {
    if (run.empty()) return;
    file_->SetPosition(PageOffset(run_first));
    const auto size = static_cast<int64_t>(run.size());
    const bool written = file_->Write(run.data(), size) == size;
    SecureWipe(run.data(), run.size());
    run.clear();
    if (!written) {
      throw Exception("TPageFileManager.Commit - cannot write page " + std::to_string(run_first) +
                      " of " + file_name_);
    }
  };
  for (auto& [page_no, w] : waiting_) {
    if (w.length == 0) continue;
    if (!run.empty() && (page_no != run_next || run.size() + static_cast<size_t>(w.length) > kRunBytes)) {
      write_run();
    }
    if (run.empty()) {
      run.reserve(kRunBytes);
      run_first = page_no;
    }
    run.insert(run.end(), w.bytes.data(), w.bytes.data() + w.length);
    run_next = w.length == header_.PageSize ? int64_t{page_no} + 1 : -1;
  }
  write_run();
  for (auto& [page_no, w] : waiting_) {
    SecureWipe(w.bytes.data(), w.bytes.size());
    const auto kept = static_cast<int64_t>((spare_.size() + 1) * w.bytes.size());
    if (kept <= kMaxWaitingBytes) spare_.push_back(std::move(w.bytes));
  }
  waiting_.clear();
  waiting_bytes_ = 0;
}

void TPageFileManager::TakeName() {
  const std::string passing = file_->FileName();
  if (!file_->Flush()) {
    file_->Close();
    TQSFSHugeFile(passing, false, false, false, -1, factory_).DeleteAllPartFiles();
    throw Exception("TPageFileManager.Create - cannot write " + file_name_);
  }
  file_->Close();
  if (!file_->RenameFile(file_name_) || !file_->Open(false, false)) {
    TQSFSHugeFile(file_->FileName(), false, false, false, -1, factory_).DeleteAllPartFiles();
    throw Exception("TPageFileManager.Create - cannot create " + file_name_);
  }
}

bool TPageFileManager::Flush() {
  if (!journal_) {
    if (failed_ || file_->Flush()) return !failed_;
    failed_ = true;
    return false;
  }
  Commit();
  return true;
}

void TPageFileManager::Commit() {
  CheckNotFailed();
  if (!journal_) {
    if (changed_ && !read_only_ && !file_->Flush()) {
      failed_ = true;
      throw Exception("TPageFileManager.Commit - cannot sync " + file_name_);
    }
    changed_ = false;
    return;
  }
  if (!changed_) return;
  Guarded([&] {
    if (!waiting_.empty()) {
      JournalWaiting();
      WriteWaiting();
    }
    if (!file_->Flush()) throw Exception("TPageFileManager.Commit - cannot sync " + file_name_);
    // The commit point. A failed write of it leaves the journal valid, and
    // the next open rolls back; a failed sync after it leaves the commit
    // made (the store's own bytes are synced) but not sure to outlast a
    // crash: the disk is failing, and the object writes nothing more.
    if (!journal_->Invalidate()) failed_ = commit_stands_ = true;
  });
  if (cut_ >= 0 && cut_ < file_->GetSize()) {
    try {
      file_->SetSize(cut_);
    } catch (const Exception&) {
      // The cut only saves disk space; the pages stay free in the maps.
    }
  }
  cut_ = -1;
  committed_size_ = file_->GetSize();
  journaled_.clear();
  fresh_.clear();
  freed_.clear();
  changed_ = false;
}

void TPageFileManager::NoteAllocated(const TIntegerArray& pages) {
  if (!journal_) return;
  for (int32_t i = 0; i < pages.Count(); ++i) {
    if (!freed_.contains(pages[i])) fresh_.insert(pages[i]);
  }
}

void TPageFileManager::NoteFreed(int32_t page_no) {
  if (journal_ && !fresh_.contains(page_no)) freed_.insert(page_no);
}

void TPageFileManager::CutFile(int64_t size) {
  changed_ = true;
  cache_.DropFrom(static_cast<int32_t>(std::min<int64_t>(size / header_.PageSize, INT32_MAX)));
  if (!journal_) {
    if (!failed_) Guarded([&] { file_->SetSize(size); });
    return;
  }
  cut_ = cut_ < 0 ? size : std::min(cut_, size);
}

void TPageFileManager::DisableJournal() {
  if (!journal_) return;
  Commit();
  journal_->Remove();
  journal_.reset();
}

}  // namespace vl
