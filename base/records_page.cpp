/*
 * Reads runs of table records into a page's buffer and keeps the error of each unreadable record
 * beside the bytes. LoadPage works out which records a page covers, ReadRecords holds the page
 * empty while the read runs, and ReadTableRecords fetches, overlays log images and decodes in
 * place. Errors are keyed by index within the page, so whatever changes a place must also change
 * its entry. A failure of the whole run, such as a data file that is not open, leaves the page
 * with no records.
 */
#include "base/records_page.h"

#include <cstring>
#include <new>
#include <string>

#include "base/abstract_file.h"
#include "base/buffer_log_array.h"
#include "base/records_owner.h"
#include "platform/exception.h"

namespace vl {
namespace {

// Opens the table files for one read when they are closed, and closes them
// again however the read ends.
class DesignTimeFiles {
 public:
  explicit DesignTimeFiles(TRecordsOwner& owner) : owner_(owner) {
    if (owner_.DataFile() == nullptr) {
      owner_.OpenFilesAtDesignTime();
      // Set only after a successful open, so files that were open beforehand stay open when the
      // read ends.
      opened_ = true;
    }
  }
  ~DesignTimeFiles() {
    if (opened_) {
      try {
        owner_.CloseFilesAtDesignTime();
      } catch (...) {
        // A destructor must not throw; the read's own outcome stands.
      }
    }
  }
  DesignTimeFiles(const DesignTimeFiles&) = delete;
  DesignTimeFiles& operator=(const DesignTimeFiles&) = delete;

 private:
  TRecordsOwner& owner_;
  bool opened_ = false;
};

}  // namespace

// The destination needs room for count records. New errors are added to damage without clearing
// it, so the caller passes an empty map. Failures outside the loop raise even when damage is
// given.
void ReadTableRecords(TRecordsOwner& owner, int32_t first_rec_no, int32_t count,
                      uint8_t* destination, TRecordDamage* damage) {
  // An empty run returns before any file is opened.
  if (count <= 0) return;
  const size_t size = static_cast<size_t>(owner.RecordSize());
  DesignTimeFiles files(owner);
  TAbstractFile* file = owner.DataFile();
  if (file == nullptr) throw Exception("TRecordsPage.ReadRecords - data file is not opened.");
  const int64_t bytes = int64_t{count} * static_cast<int64_t>(size);
  auto position = [&](int32_t i) {
    // The product is formed in 64 bits, as offsets may pass 2 GiB. With a header of 512 bytes and
    // 100-byte records, record 2003 lies at 512 + 200300 = 200812.
    return owner.HeaderSize() + int64_t{first_rec_no + i} * static_cast<int64_t>(size);
  };

  // One read for the whole run; records not yet in the file (appended but
  // still in the log) come short, and so do those behind a part of the
  // file that cannot be read.
  file->Seek(position(0), TAbstractFile::soBeginning);
  int64_t got = file->Read(destination, bytes);
  // A negative result counts as nothing read, which leaves each record to the log or to a read of
  // its own.
  if (got < 0) got = 0;
  // Rounds down: 250 bytes of 100-byte records are two whole ones, and the half-read third is
  // fetched again.
  const int64_t whole_records = got / static_cast<int64_t>(size);

  const TtvBufferLogArray* log = owner.BufferLog();
  const bool use_log = log != nullptr && log->Count() > 0;
  const bool decode = owner.DecodesRecords();
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* record = destination + static_cast<size_t>(i) * size;
    try {
      // The log is asked even for records the file delivered, since its image is the newer one.
      const uint8_t* logged = use_log ? log->FindRecordBuffer(first_rec_no + i) : nullptr;
      if (logged != nullptr) {
        std::memcpy(record, logged, size);
      } else if (i >= whole_records) {
        // Past a short read: the record on its own, which an unreadable
        // part of the file before it does not stop.
        file->Seek(position(i), TAbstractFile::soBeginning);
        if (file->Read(record, static_cast<int64_t>(size)) != static_cast<int64_t>(size)) {
          const std::string failure = file->ReadFailure();
          throw Exception("TRecordsPage.ReadRecords - Stream read error, RecNo = " +
                          std::to_string(first_rec_no + i) +
                          (failure.empty() ? std::string() : ": " + failure));
        }
      }
      // Log images pass through the same decoding as bytes from the file.
      if (decode) owner.DecodeRecord(record);
    } catch (const std::exception& e) {
      // With a damage map the loop goes on to the next record; the bytes of the failed one must
      // not be used.
      if (damage == nullptr) throw;
      (*damage)[i] = e.what();
    }
  }
}

TRecordsPage::TRecordsPage(int32_t max_records, TRecordsOwner& owner)
    : owner_(owner), record_size_(owner.RecordSize()) {
  if (record_size_ <= 0) {
    throw EInternalError("TRecordsPage.Create - invalid record size " +
                         std::to_string(record_size_));
  }
  SetMaxRecordCount(max_records);
}

void TRecordsPage::SetMaxRecordCount(int32_t n) {
  if (n < 1) throw EInternalError("TRecordsPage.SetMaxRecordCount - invalid count");
  const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(record_size_);
  // The new buffer is obtained before the old one is released, so a failed allocation leaves the
  // page as it was.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
  if (buffer == nullptr) {
    throw Exception("TRecordsPage.SetMaxRecordCount - Unable to realloc memory.");
  }
  buffer_ = std::move(buffer);
  max_record_count_ = n;
  // The first record number depends on the page size: page 2 starts at 2000 with 1000 records per
  // page, but at 1000 with 500.
  InitPage(page_no_);
}

uint8_t* TRecordsPage::GetRecordPtr(int32_t rec_no) {
  if (!ContainsRecord(rec_no)) throw Exception("TRecordsPage.GetRecordPtr - Cannot find record");
  // Touched before the error check, so asking for an unreadable record also counts as use of the
  // page.
  Touch();
  if (const std::string* error = Damage(rec_no)) throw Exception(*error);
  return RecordAddress(rec_no - first_rec_no_);
}

const std::string* TRecordsPage::Damage(int32_t rec_no) const {
  if (damage_.empty() || !ContainsRecord(rec_no)) return nullptr;
  const auto it = damage_.find(rec_no - first_rec_no_);
  return it == damage_.end() ? nullptr : &it->second;
}

void TRecordsPage::SetDamage(int32_t rec_no, const std::string* message) {
  if (!ContainsRecord(rec_no)) return;
  if (message != nullptr) {
    // The message may come from this same map, when a record moves within one page. Inserting into
    // a std::map leaves references to its other entries valid.
    damage_[rec_no - first_rec_no_] = *message;
  } else {
    damage_.erase(rec_no - first_rec_no_);
  }
}

uint8_t* TRecordsPage::AppendRecord(const uint8_t* source) {
  if (record_count_ >= max_record_count_) {
    throw Exception("TRecordsPage.AppendRecord - Page overflow.");
  }
  uint8_t* record = RecordAddress(record_count_);
  // A new record is sound, whatever error was held for its index.
  damage_.erase(record_count_);
  if (source != nullptr) {
    std::memcpy(record, source, static_cast<size_t>(record_size_));
  } else {
    std::memset(record, 0, static_cast<size_t>(record_size_));
  }
  ++record_count_;
  Touch();
  return record;
}

// Neither touches the page nor looks at read errors; a caller that needs sound records has to ask
// Damage. The start must lie in the page even when count is 0.
void TRecordsPage::CopyRecords(int32_t start_rec_no, uint8_t* destination, int32_t count) const {
  if (!ContainsRecord(start_rec_no)) {
    throw Exception("TRecordsPage.CopyRecords - StartRecNo is not in this page.");
  }
  const int32_t index = start_rec_no - first_rec_no_;
  // Compares by subtraction, so a huge count cannot overflow. With 10 records and index 7, up to 3
  // may be copied.
  if (count < 0 || count > record_count_ - index) {
    throw Exception("TRecordsPage.CopyRecords - Copy more records than available.");
  }
  std::memcpy(destination,
              buffer_.get() + static_cast<size_t>(index) * static_cast<size_t>(record_size_),
              static_cast<size_t>(count) * static_cast<size_t>(record_size_));
}

void TRecordsPage::DeleteLastRecord() {
  if (record_count_ == 0) throw Exception("TRecordsPage.DeleteLastRecord - Page is already empty.");
  --record_count_;
  // After the decrement the count is the index of the dropped record.
  damage_.erase(record_count_);
  Touch();
}

// Expects n of 0 or more. With 2500 records and 1000 per page, page 2 starts at 2000 and reads
// 500, while page 3 has -500 left and reads none.
void TRecordsPage::LoadPage(int32_t n) {
  InitPage(n);
  const int64_t first = int64_t{n} * max_record_count_;
  const int64_t left = int64_t{owner_.RecordCount()} - first;
  const int32_t count =
      static_cast<int32_t>(left < 0 ? 0 : (left < max_record_count_ ? left : max_record_count_));
  ReadRecords(static_cast<int32_t>(first), count);
}

void TRecordsPage::ReadRecords(int32_t first_rec_no, int32_t count) {
  if (count > max_record_count_) {
    throw Exception("TRecordsPage.ReadRecords - Cannot read so many records.");
  }
  first_rec_no_ = first_rec_no;
  record_count_ = 0;  // nothing valid until the read succeeds
  damage_.clear();
  // Errors of single records land in damage_ and still let the count be set below; only a failure
  // of the whole run skips that.
  ReadTableRecords(owner_, first_rec_no, count, buffer_.get(), &damage_);
  record_count_ = count;
}

// Leaves the lock count alone, so pins survive a reload. The buffer is not cleared; the zero
// record count is what puts the old bytes out of reach.
void TRecordsPage::InitPage(int32_t n) {
  page_no_ = n;
  access_count_ = 0;
  referenced_ = true;
  first_rec_no_ = n < 0 ? 0 : static_cast<int32_t>(int64_t{n} * max_record_count_);
  record_count_ = 0;
  damage_.clear();
}

}  // namespace vl
