// TRecordsPage: one page of the record cache, MaxRecordCount() consecutive
// records of a table held as plain (deciphered) bytes, one after another.
//
// Ownership: the cache (base/records_array.h) owns its pages; a page refers
// to the cache's owner, which outlives it.
// Thread use: none; used under the owner's table lock.
//
// Invariants:
//   1. 0 <= RecordCount() <= MaxRecordCount(); the buffer always holds
//      MaxRecordCount() records, so appending never moves the records.
//   2. FirstRecNo() = PageNo() x MaxRecordCount() while PageNo() >= 0.
//   3. A page holds records FirstRecNo() .. FirstRecNo() + RecordCount() - 1.
//   4. A record that could not be read (its bytes fail to decipher or its
//      check, or the file cannot give them) is held with its error, which
//      GetRecordPtr raises for that record alone; the page's other records
//      stay usable.
//
// Pointer invalidation: record addresses stay valid until the page is
// refilled (LoadPage, InitPage) or resized (SetMaxRecordCount).
// Failures raise vl::Exception with the texts named at each operation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vl {

class TRecordsOwner;

class TRecordsPage {
 public:
  // A page for max_records records of the owner's record size, empty and
  // holding no page (PageNo -1).
  TRecordsPage(int32_t max_records, TRecordsOwner& owner);
  TRecordsPage(const TRecordsPage&) = delete;
  TRecordsPage& operator=(const TRecordsPage&) = delete;

  int32_t MaxRecordCount() const { return max_record_count_; }
  int32_t RecordSize() const { return record_size_; }
  int32_t FirstRecNo() const { return first_rec_no_; }
  int32_t RecordCount() const { return record_count_; }
  int32_t PageNo() const { return page_no_; }
  int32_t AccessCount() const { return access_count_; }
  int32_t LockCount() const { return lock_count_; }
  bool Referenced() const { return referenced_; }

  void Lock() { ++lock_count_; }
  void Unlock() { --lock_count_; }
  void ClearReferenced() { referenced_ = false; }

  // Reallocates the buffer for n records ("TRecordsPage.SetMaxRecordCount -
  // Unable to realloc memory." when memory runs out); the page is emptied.
  void SetMaxRecordCount(int32_t n);
  void Touch() {
    ++access_count_;
    referenced_ = true;
  }
  bool ContainsRecord(int32_t rec_no) const {
    return rec_no >= first_rec_no_ && rec_no - first_rec_no_ < record_count_;
  }
  // Touches the page and returns the record's address ("TRecordsPage.
  // GetRecordPtr - Cannot find record" when the page does not hold it; the
  // record's own read error when it could not be read).
  uint8_t* GetRecordPtr(int32_t rec_no);
  // The record's address without touching the page or checking its read
  // error; nullptr when absent.
  uint8_t* RecordAt(int32_t rec_no) {
    return ContainsRecord(rec_no) ? RecordAddress(rec_no - first_rec_no_) : nullptr;
  }
  const uint8_t* RecordAt(int32_t rec_no) const {
    return ContainsRecord(rec_no)
               ? buffer_.get() + static_cast<size_t>(rec_no - first_rec_no_) *
                                     static_cast<size_t>(record_size_)
               : nullptr;
  }
  // The read error of a record the page holds, or nullptr when it is sound.
  const std::string* Damage(int32_t rec_no) const;
  // Gives a record of the page the read error (nullptr: sound), when a
  // record moves into its place.
  void SetDamage(int32_t rec_no, const std::string* message);
  // Adds one record at the end, copied from source when given (else
  // zeroed); touches the page ("TRecordsPage.AppendRecord - Page
  // overflow." when full).
  uint8_t* AppendRecord(const uint8_t* source);
  // Copies count records from start_rec_no on into destination.
  void CopyRecords(int32_t start_rec_no, uint8_t* destination, int32_t count) const;
  // Drops the last record ("TRecordsPage.DeleteLastRecord - Page is already
  // empty." when empty); touches the page.
  void DeleteLastRecord();
  // Holds page n: reads its records, MaxRecordCount() or fewer for the
  // table's last page, from the table (ReadRecords).
  void LoadPage(int32_t n);
  // Reads count records from first_rec_no on: from the write log when it
  // holds a record's newest image, else from the data file; decodes them
  // (TRecordsOwner::DecodeRecord: deciphered when the table is encrypted,
  // checked). A record that cannot be read is held with
  // its error (invariant 4).
  void ReadRecords(int32_t first_rec_no, int32_t count);
  // Holds page n (or none for -1) with no records.
  void InitPage(int32_t n);

 private:
  uint8_t* RecordAddress(int32_t index) {
    return buffer_.get() + static_cast<size_t>(index) * static_cast<size_t>(record_size_);
  }

  TRecordsOwner& owner_;
  int32_t record_size_;
  int32_t max_record_count_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t first_rec_no_ = 0;
  int32_t record_count_ = 0;
  int32_t page_no_ = -1;
  int32_t access_count_ = 0;
  int32_t lock_count_ = 0;
  bool referenced_ = false;  // touched since the eviction clock last passed
  std::map<int32_t, std::string> damage_;  // record index in the page -> error
};

// Read errors of single records, by their index in a run.
using TRecordDamage = std::map<int32_t, std::string>;

// Reads count records from first_rec_no on into destination, as
// TRecordsPage::ReadRecords does (log first, then the file, decoded).
// Without damage the first record that cannot be read raises; with it,
// each such record's error is kept there and the others are read.
void ReadTableRecords(TRecordsOwner& owner, int32_t first_rec_no, int32_t count,
                      uint8_t* destination, TRecordDamage* damage = nullptr);

}  // namespace vl
