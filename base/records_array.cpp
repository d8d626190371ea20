/*
 * Turns a record number into a page number by division, the page number into a slot through
 * page_slots_, and the slot into a page object that reads the table. A miss takes a freed slot
 * first, then a new page while fewer than page_count_ exist, then a victim of the clock.
 * GetPageToUse maps a page before it is loaded, so a caller whose load fails has to free the slot
 * again. AppendRecord runs before the owner raises its count, DeleteRecord after the owner lowered
 * it.
 */
#include "base/records_array.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "base/records_owner.h"
#include "platform/exception.h"
#include "platform/memory_status.h"

namespace vl {
namespace {

constexpr int64_t kMinPageBytes = 32 * 1024;
constexpr int64_t kMaxPageBytes = 1024 * 1024;
constexpr int64_t kDefaultRecordsPerPage = 1000;

}  // namespace

TtvRecordsArray::TtvRecordsArray(TRecordsOwner& owner, bool small_cache)
    : owner_(owner), small_cache_(small_cache) {
  SizeCache();
}

void TtvRecordsArray::SizeCache() {
  const int64_t size = owner_.RecordSize();
  if (size <= 0) {
    throw EInternalError("TtvRecordsArray.SizeCache - invalid record size " + std::to_string(size));
  }
  if (small_cache_) {
    records_per_page_ = 1;
    page_count_ = kMinPages;
    return;
  }
  // A third of the memory available now, computed in 64 bits.
  const int64_t budget = static_cast<int64_t>(
      std::min<uint64_t>(AvailablePhysicalMemory() / 3,
                         static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 2)));
  const int64_t hint = owner_.RecordCountHint();
  // Three pages of this size cover the hinted count: a hint of 9000 gives 3001 records per page.
  int64_t per_page = hint < 0 ? kDefaultRecordsPerPage : hint / 3 + 1;
  const int64_t low = std::max<int64_t>(1, kMinPageBytes / size);
  const int64_t high = std::max<int64_t>(1, std::min(kMaxPageBytes, budget / kMinPages) / size);
  // The upper bound is applied last, so it wins when the two cross. With 100-byte records and
  // ample memory the bounds are 327 and 10485: a hint of 30 gives 11, which is raised to 327,
  // while the default of 1000 stays.
  per_page = std::min(std::max(per_page, low), high);
  records_per_page_ = static_cast<int32_t>(per_page);
  // A budget of 1 GiB with pages of 1000 records of 100 bytes gives 10737 pages. The clamp below
  // also keeps the result within the 32-bit cast.
  const int64_t pages = budget / (per_page * size);
  page_count_ = static_cast<int32_t>(
      std::clamp<int64_t>(pages, kMinPages, std::numeric_limits<int32_t>::max() / 2));
}

// Uses the owner's present count, so the answer can change as the table grows or shrinks.
bool TtvRecordsArray::WholeTable() const {
  return !small_cache_ &&
         int64_t{page_count_} * records_per_page_ >= int64_t{owner_.RecordCount()};
}

// A number beyond the map means not cached, because the map grows only when a page is mapped.
TRecordsPage* TtvRecordsArray::PageOf(int32_t page_no) {
  if (page_no < 0 || static_cast<size_t>(page_no) >= page_slots_.size()) return nullptr;
  const int32_t slot = page_slots_[static_cast<size_t>(page_no)];
  return slot < 0 ? nullptr : pages_[static_cast<size_t>(slot)].get();
}

// Does not touch the page, so a look here gives it no second chance with the clock.
const TRecordsPage* TtvRecordsArray::CachedPage(int32_t rec_no) const {
  if (rec_no < 0) return nullptr;
  const size_t page_no = static_cast<size_t>(rec_no / records_per_page_);
  if (page_no >= page_slots_.size() || page_slots_[page_no] < 0) return nullptr;
  return pages_[static_cast<size_t>(page_slots_[page_no])].get();
}

void TtvRecordsArray::RaiseNoRecord(int32_t rec_no) const {
  throw Exception("TRecordsPage.GetRecordPtr - Cannot find record " + std::to_string(rec_no));
}

uint8_t* TtvRecordsArray::GetRecordPtr(int32_t rec_no) {
  if (rec_no < 0) RaiseNoRecord(rec_no);
  const int32_t page_no = rec_no / records_per_page_;
  TRecordsPage* page = PageOf(page_no);
  if (page != nullptr && page->ContainsRecord(rec_no)) return page->GetRecordPtr(rec_no);

  // The owner's count is asked only after a miss; a cached page already answers for the records it
  // holds.
  if (rec_no >= owner_.RecordCount()) RaiseNoRecord(rec_no);
  int32_t slot = -1;
  if (page == nullptr) {
    slot = GetPageToUse(page_no);
    page = pages_[static_cast<size_t>(slot)].get();
  }
  // LoadPage empties the page before reading. If it fails, a pinned page stays mapped though
  // empty, so that UnlockRecordPage can still find it.
  try {
    page->LoadPage(page_no);  // a cached page that lacks the record is reread whole
  } catch (...) {
    // The page holds nothing valid now; an unpinned one gives its slot back.
    if (page->LockCount() == 0) {
      FreeSlot(slot >= 0 ? slot : page_slots_[static_cast<size_t>(page_no)]);
    }
    throw;
  }
  // This can still raise the error of this one record; the page then stays cached for its other
  // records.
  return page->GetRecordPtr(rec_no);
}

// The page must end exactly where the new record goes, since a page can only grow at its end.
uint8_t* TtvRecordsArray::AppendRecord(const uint8_t* source) {
  const int32_t rec_no = owner_.RecordCount();
  if (rec_no == std::numeric_limits<int32_t>::max()) {
    throw Exception("TtvRecordsArray.AppendRecord - too many records");
  }
  const int32_t page_no = rec_no / records_per_page_;
  TRecordsPage* page = PageOf(page_no);
  if (page == nullptr) {
    page = pages_[static_cast<size_t>(GetPageToUse(page_no))].get();
  }
  // A page fresh from GetPageToUse is empty. With 1000 records per page, record 3000 opens page 3
  // and needs no read, while record 2500 finds page 2 ending at 2000 and has the 500 records
  // before it loaded first.
  if (page->FirstRecNo() + page->RecordCount() != rec_no) {
    // The records of this page before the new one live in the table.
    try {
      page->LoadPage(page_no);
    } catch (...) {
      if (page->LockCount() == 0) FreeSlot(page_slots_[static_cast<size_t>(page_no)]);
      throw;
    }
  }
  return page->AppendRecord(source);
}

void TtvRecordsArray::DeleteRecord(int32_t rec_no) {
  const int32_t moved = owner_.RecordCount();  // the old last record
  // A number equal to the lowered count is valid here: it is the old last record itself, which is
  // dropped without a copy.
  if (rec_no < 0 || rec_no > moved) RaiseNoRecord(rec_no);
  const size_t size = static_cast<size_t>(owner_.RecordSize());
  const int32_t last_page_no = moved / records_per_page_;
  TRecordsPage* last = PageOf(last_page_no);
  if (last != nullptr && last->FirstRecNo() + last->RecordCount() - 1 != moved) {
    throw EInternalError("TtvRecordsArray.DeleteRecord - the cache does not end at record " +
                         std::to_string(moved));
  }
  if (rec_no != moved) {
    TRecordsPage* target = PageOf(rec_no / records_per_page_);
    uint8_t* place = target != nullptr ? target->RecordAt(rec_no) : nullptr;
    // When the hole's page is not cached nothing is copied, as a later load reads the record from
    // the table.
    if (place != nullptr) {
      if (last != nullptr) {
        std::memcpy(place, last->RecordAt(moved), size);
        // The read error travels with the bytes, so an unreadable record stays unreadable under
        // its new number.
        target->SetDamage(rec_no, last->Damage(moved));
      } else {
        // Read into a separate buffer, so that a failed read raises before the cached page is
        // changed.
        std::unique_ptr<uint8_t[]> record(new uint8_t[size]);
        ReadTableRecords(owner_, moved, 1, record.get());
        std::memcpy(place, record.get(), size);
        target->SetDamage(rec_no, nullptr);
      }
    }
  }
  // The last record goes only after the copy, because RecordAt and Damage no longer find it
  // afterwards.
  if (last != nullptr) {
    last->DeleteLastRecord();
    // Page 0 stays mapped when empty, ready for the next append. With 1000 records per page,
    // dropping record 2000 empties page 2 and frees its slot unless it is pinned.
    if (last->RecordCount() == 0 && last->PageNo() >= 1 && last->LockCount() == 0) {
      FreeSlot(page_slots_[static_cast<size_t>(last_page_no)]);
    }
  }
}

void TtvRecordsArray::LockRecordPage(int32_t rec_no) {
  // Raises for a missing or unreadable record before anything is pinned.
  GetRecordPtr(rec_no);
  TRecordsPage* page = PageOf(rec_no / records_per_page_);
  if (page == nullptr) throw Exception("TtvRecordsArray.LockRecordPage - Page is already unloaded.");
  page->Lock();
}

void TtvRecordsArray::UnlockRecordPage(int32_t rec_no) {
  // Goes by page number alone, so a pin can be released even after its record was deleted.
  TRecordsPage* page = rec_no < 0 ? nullptr : PageOf(rec_no / records_per_page_);
  if (page == nullptr || page->LockCount() == 0) {
    throw Exception("TtvRecordsArray.UnlockRecordPage - Page is already unloaded.");
  }
  page->Unlock();
}

// Returns the slot mapped to page_no but holding no records; the caller fills it.
int32_t TtvRecordsArray::GetPageToUse(int32_t page_no) {
  int32_t slot = -1;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else if (pages_.size() < static_cast<size_t>(page_count_)) {
    pages_.push_back(std::make_unique<TRecordsPage>(records_per_page_, owner_));
    slot = static_cast<int32_t>(pages_.size() - 1);
  } else {
    slot = ChooseVictim();
    const int32_t old_page = pages_[static_cast<size_t>(slot)]->PageNo();
    if (old_page >= 0) {
      // By the page's number: a page loaded but never touched leaves the map too.
      page_slots_[static_cast<size_t>(old_page)] = -1;
      evicted_ = true;
    }
  }
  MapPage(page_no, slot);
  // InitPage also sets the referenced mark, so the clock passes over the new page once before it
  // can be reused.
  pages_[static_cast<size_t>(slot)]->InitPage(page_no);
  return slot;
}

int32_t TtvRecordsArray::ChooseVictim() {
  // The clock: a page touched since the hand last passed gets a second
  // chance; pinned pages are skipped. Two rounds see every page once with
  // its mark cleared.
  const size_t n = pages_.size();
  for (size_t step = 0; step < 2 * n + 1; ++step) {
    // The stored hand may equal the number of pages and wraps here. That number is not zero, since
    // a victim is sought only once page_count_ pages exist.
    const size_t index = clock_hand_ % n;
    clock_hand_ = index + 1;
    TRecordsPage& page = *pages_[index];
    // With three unpinned, marked pages, the first three steps clear the marks and the fourth
    // returns the page the hand started on.
    if (page.LockCount() > 0) continue;
    if (page.Referenced()) {
      page.ClearReferenced();
      continue;
    }
    return static_cast<int32_t>(index);
  }
  // Reached only when all pages are pinned.
  throw Exception("TtvRecordsArray.GetPageToUse - There are no free pages.");
}

void TtvRecordsArray::MapPage(int32_t page_no, int32_t slot) {
  const size_t index = static_cast<size_t>(page_no);
  if (index >= page_slots_.size()) {
    // Growth at least doubles the map, so a table growing page by page seldom resizes it; new
    // entries start as not cached.
    page_slots_.resize(std::max(index + 1, page_slots_.size() * 2), -1);
  }
  page_slots_[index] = slot;
}

void TtvRecordsArray::FreeSlot(int32_t slot) {
  if (slot < 0) return;
  TRecordsPage& page = *pages_[static_cast<size_t>(slot)];
  // The map entry must go first, because InitPage(-1) erases the number that finds it. The page
  // keeps its buffer for the next use.
  if (page.PageNo() >= 0) page_slots_[static_cast<size_t>(page.PageNo())] = -1;
  page.InitPage(-1);
  free_slots_.push_back(slot);
}

}  // namespace vl
