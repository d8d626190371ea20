// TPageCache: what the page file keeps about file data pages it has read,
// so that a page read again is not worked over again:
//   - a mark for every page whose whole-page checksum passed since it was
//     last written: a later read of a few of its bytes (a BLOB value of a
//     few dozen bytes in a 4 KiB page) deciphers only those, without
//     summing the whole page again;
//   - within a bound in bytes, the plain data areas of pages read in part,
//     deciphered whole, which a later read copies.
// The bound is 0 unless set: deciphering a whole page to keep it costs as
// as much as many reads of one memo from it, and BLOB values read in
// record order come from pages in random order, so that for the tables
// measured (100,000 accounts, memos read in three index orders) keeping
// plain pages was slower than deciphering the few bytes asked for, at
// 64 MiB more memory.
//
// The plain pages are the user's data in plain form, as the table's record
// cache holds the records: every entry is wiped when it is dropped, when the
// cache is emptied and when it is destroyed. The page file (store/
// page_file.h) owns the cache and keeps it true: every write of a page drops
// that page (mark and bytes), a cut of the file or new pages at its end
// drop what lies beyond the old end, a change of key drops everything.
//
// Bounded: at most Limit() bytes of data areas (whole entries); when full,
// the page to make room for is chosen by a clock sweep (an entry read since
// the hand last passed it is spared once). A limit below one data area
// keeps no plain pages. Marks cost 4 bytes per page number up to the
// highest one marked.
//
// Memory: entries live in chunks of kChunkBytes mapped from the system and
// filled in at once (one call instead of a fault for every memory page the
// cache touches first), left out of core dumps, and wiped before they are
// given back.
//
// Ownership: owns its chunks. Thread use: one thread at a time (the page
// file's).
//
// Invariants:
//   1. index_[p] & kSlotMask is 1 + the slot of cached page p (0: not
//      cached), and slots_[s].page is that page; a slot that holds no page
//      has page -1 and is in free_. count_ is the number of slots that
//      hold a page. index_[p] & kChecked marks a checked page.
//   2. Every slot's data points at data_size_ bytes of a chunk of its own;
//      slots_.size() * data_size_ <= limit_.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl {

class TPageCache {
 public:
  static constexpr int64_t kDefaultLimit = 0;

  explicit TPageCache(int64_t limit = kDefaultLimit) : limit_(limit < 0 ? 0 : limit) {}
  ~TPageCache();
  TPageCache(const TPageCache&) = delete;
  TPageCache& operator=(const TPageCache&) = delete;

  // The size of every data area; a change empties the cache.
  void SetDataSize(int32_t data_size);
  // The bound in bytes (negative counts as 0); entries over it are dropped.
  void SetLimit(int64_t limit);
  int64_t Limit() const { return limit_; }
  // Bytes of data areas held now.
  int64_t Bytes() const { return int64_t{count_} * data_size_; }
  int32_t Count() const { return count_; }

  // The data area of page_no, or nullptr when it is not held.
  const uint8_t* Find(int32_t page_no) {
    if (page_no < 0 || static_cast<size_t>(page_no) >= index_.size()) return nullptr;
    const uint32_t s = index_[static_cast<size_t>(page_no)] & kSlotMask;
    if (s == 0) return nullptr;
    TSlot& slot = slots_[s - 1];
    slot.referenced = true;
    return slot.data;
  }
  // Room for the data area of page_no, to be filled by the caller (an entry
  // already held is replaced); nullptr when the limit keeps nothing. The
  // caller drops it again when it cannot fill it.
  uint8_t* Put(int32_t page_no);
  void Drop(int32_t page_no);
  // Whether page_no passed its whole-page check since it was last dropped
  // (whether or not its data area is held): a read of a few bytes of it
  // then deciphers them alone without summing the whole page again.
  bool Checked(int32_t page_no) const {
    return page_no >= 0 && static_cast<size_t>(page_no) < index_.size() &&
           (index_[static_cast<size_t>(page_no)] & kChecked) != 0;
  }
  void MarkChecked(int32_t page_no);
  // Drops every page from first_page_no on.
  void DropFrom(int32_t first_page_no);
  // Drops everything and frees the buffers.
  void Clear();

 private:
  static constexpr size_t kChunkBytes = size_t{2} << 20;

  struct TSlot {
    uint8_t* data = nullptr;
    int32_t page = -1;
    bool referenced = false;
  };
  struct TChunk {
    uint8_t* base = nullptr;
    size_t size = 0;
    size_t used = 0;
  };

  void Release(size_t slot);
  // data_size_ bytes of room in a chunk, a new one when the last is full;
  // nullptr when the system gives no memory.
  uint8_t* NewRoom();
  // A slot for a new entry: a free one, a new one within the limit, or the
  // one the clock hand picks. -1 when the limit keeps nothing.
  int64_t TakeSlot();

  int64_t limit_;
  int32_t data_size_ = 0;
  std::vector<TChunk> chunks_;
  std::vector<TSlot> slots_;
  std::vector<size_t> free_;
  // Page numbers past this are not kept (the index would be too large).
  static constexpr int32_t kMaxPageNo = int32_t{1} << 26;
  static constexpr uint32_t kChecked = 0x80000000u;
  static constexpr uint32_t kSlotMask = 0x7FFFFFFFu;
  std::vector<uint32_t> index_;  // page number -> checked bit | 1 + slot
  int32_t count_ = 0;
  size_t hand_ = 0;
};

}  // namespace vl
