// TtvRecordsArray: the record cache of one open table. Every record is
// reached by its physical record number; the cache loads the page that holds
// it from the table (the write log's newest image first, then the data file,
// deciphered when the table is encrypted, and checked), so the rest of the
// engine sees plain records. The table's records are dense: numbers 0 .. count - 1;
// deleting moves the last record into the hole.
//
// Sizing (SizeCache). The memory budget is a third of the physical memory
// available when the cache is sized, in 64 bits. Pages hold RecordsPerPage()
// records: the creation hint's rule (hint / 3 + 1, or 1000 without a hint),
// kept between 32 KiB and 1 MiB of records, and at most a 25th of the budget,
// so that a large hint never makes large pages and a small one never makes
// sequential reads record by record. The cache keeps up to PageCount() pages:
// as many as the budget holds, at least 25. WholeTable() tells whether the
// whole table fits in them. A table that outgrows the budget keeps the
// pages it touched most recently (a clock over the slots), so sequential
// reads still read whole pages and random reads hit memory as far as it
// goes. The owner's small mode (a dataset that disables caching) keeps 25
// pages of one record each.
//
// Ownership: owns its pages; the owner (base/records_owner.h) outlives it.
// Thread use: none of its own; every call comes from the owner under its
// table lock.
//
// Invariants:
//   1. page_slots_[p] is the slot of the page holding page number p, or -1;
//      a slot's page and the map agree both ways, whatever the page's access
//      count (an evicted page leaves the map by its number).
//   2. A cached page holds exactly the records of its range that exist:
//      min(RecordsPerPage(), count - p x RecordsPerPage()).
//   3. A pinned page (LockCount() > 0) is never reused nor emptied.
//
// Pointer invalidation: a record address from GetRecordPtr or AppendRecord
// stays valid until the next call that may load another page, unless its
// page is pinned with LockRecordPage (then until it is unpinned).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/records_page.h"

namespace vl {

class TtvRecordsArray {
 public:
  static constexpr int32_t kMinPages = 25;

  // small_cache: the owner's small mode.
  TtvRecordsArray(TRecordsOwner& owner, bool small_cache);
  TtvRecordsArray(const TtvRecordsArray&) = delete;
  TtvRecordsArray& operator=(const TtvRecordsArray&) = delete;

  // The record's address, loading its page when it is not cached. A number
  // outside 0 .. count - 1 raises "TRecordsPage.GetRecordPtr - Cannot find
  // record".
  uint8_t* GetRecordPtr(int32_t rec_no);
  // Appends record number RecordCount() (the owner counts it after this
  // call), copied from source or zeroed; returns its address.
  uint8_t* AppendRecord(const uint8_t* source);
  // Called after the owner lowered its count by one: record RecordCount()
  // (the old last one) moves into rec_no's place and the last place goes.
  // The owner writes the moved record to the file itself.
  void DeleteRecord(int32_t rec_no);
  // Loads the record's page and pins it; pins nest.
  void LockRecordPage(int32_t rec_no);
  // Unpins it ("TtvRecordsArray.UnlockRecordPage - Page is already
  // unloaded." when it is not cached or not pinned).
  void UnlockRecordPage(int32_t rec_no);
  int32_t RecordsPerPage() const { return records_per_page_; }
  int32_t PageCount() const { return page_count_; }
  int32_t SlotsInUse() const { return static_cast<int32_t>(pages_.size()); }
  bool WholeTable() const;
  bool SmallCache() const { return small_cache_; }
  // A filled page was reused since the cache was sized.
  bool Evicted() const { return evicted_; }
  // The page cached for a record, or nullptr.
  const TRecordsPage* CachedPage(int32_t rec_no) const;

 private:
  void SizeCache();
  TRecordsPage* PageOf(int32_t page_no);
  int32_t GetPageToUse(int32_t page_no);
  int32_t ChooseVictim();
  void MapPage(int32_t page_no, int32_t slot);
  void FreeSlot(int32_t slot);
  [[noreturn]] void RaiseNoRecord(int32_t rec_no) const;

  TRecordsOwner& owner_;
  const bool small_cache_;
  int32_t records_per_page_ = 1;
  int32_t page_count_ = kMinPages;
  bool evicted_ = false;
  std::vector<std::unique_ptr<TRecordsPage>> pages_;  // the slots in use
  std::vector<int32_t> page_slots_;                    // page number -> slot or -1
  std::vector<int32_t> free_slots_;                    // slots holding no page
  size_t clock_hand_ = 0;
};

}  // namespace vl
