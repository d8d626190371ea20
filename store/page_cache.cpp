/*
 * Hands out equal-sized data areas cut from mapped chunks, and records for each page number which
 * slot holds it and whether it is checked. Put reuses the page's own slot or takes one from the
 * free list, from new room, or from a page pushed out by the clock hand, in that order. Dropped
 * slots go back to the free list, but their memory stays mapped until Clear. A pointer from Put or
 * Find holds only until its slot is dropped or reused.
 */
#include "store/page_cache.h"

#include <sys/mman.h>

#include <algorithm>

#include "crypto/secure_wipe.h"

namespace vl {

TPageCache::~TPageCache() { Clear(); }

void TPageCache::SetDataSize(int32_t data_size) {
  if (data_size == data_size_) return;
  Clear();
  data_size_ = data_size < 0 ? 0 : data_size;
}

void TPageCache::SetLimit(int64_t limit) {
  limit_ = limit < 0 ? 0 : limit;
  // A smaller bound is rare (a setting): what is held starts again.
  if (data_size_ > 0 && static_cast<int64_t>(slots_.size()) * data_size_ > limit_) Clear();
}

uint8_t* TPageCache::NewRoom() {
  const auto size = static_cast<size_t>(data_size_);
  if (chunks_.empty() || chunks_.back().size - chunks_.back().used < size) {
    // A chunk, or less when the bound leaves less room.
    const size_t left = static_cast<size_t>(limit_) - slots_.size() * size;
    // TakeSlot has checked that one more area fits, so left is at least size. With 4064-byte areas
    // and a limit of 10000, the chunk gets 10000 bytes and holds two slots.
    const size_t bytes = std::max(size, std::min(kChunkBytes, left));
    void* base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    ::madvise(base, bytes, MADV_DONTDUMP);
    chunks_.push_back({static_cast<uint8_t*>(base), bytes, 0});
  }
  TChunk& chunk = chunks_.back();
  uint8_t* room = chunk.base + chunk.used;
  chunk.used += size;
  return room;
}

int64_t TPageCache::TakeSlot() {
  if (!free_.empty()) {
    const size_t s = free_.back();
    free_.pop_back();
    return static_cast<int64_t>(s);
  }
  if (data_size_ == 0) return -1;
  if (static_cast<int64_t>(slots_.size() + 1) * data_size_ <= limit_) {
    if (uint8_t* room = NewRoom()) {
      slots_.push_back({room, -1, false});
      return static_cast<int64_t>(slots_.size() - 1);
    }
  }
  if (slots_.empty()) return -1;
  // Every slot is in use (no free one): the sweep ends within two rounds.
  for (;;) {
    if (hand_ >= slots_.size()) hand_ = 0;
    TSlot& slot = slots_[hand_];
    // With flags set, clear, set and the hand at 0, slot 0 loses its flag, slot 1 is taken and the
    // hand rests at 2.
    if (!slot.referenced) {
      // Only the slot number goes; the checked mark outlives the plain copy.
      index_[static_cast<size_t>(slot.page)] &= kChecked;
      --count_;
      slot.page = -1;
      return static_cast<int64_t>(hand_++);
    }
    slot.referenced = false;
    ++hand_;
  }
}

uint8_t* TPageCache::Put(int32_t page_no) {
  if (page_no < 0 || page_no > kMaxPageNo) return nullptr;
  const auto p = static_cast<size_t>(page_no);
  if (p < index_.size() && (index_[p] & kSlotMask) != 0) {
    return slots_[(index_[p] & kSlotMask) - 1].data;
  }
  const int64_t s = TakeSlot();
  if (s < 0) return nullptr;
  // Growing by at least half saves a resize for each rising page number: 1000 cells and page 1000
  // give 1500.
  if (p >= index_.size()) index_.resize(std::max(p + 1, index_.size() + index_.size() / 2), 0);
  TSlot& slot = slots_[static_cast<size_t>(s)];
  slot.page = page_no;
  slot.referenced = false;
  index_[p] = (index_[p] & kChecked) | static_cast<uint32_t>(s + 1);
  ++count_;
  return slot.data;
}

void TPageCache::MarkChecked(int32_t page_no) {
  if (page_no < 0 || page_no > kMaxPageNo) return;
  const auto p = static_cast<size_t>(page_no);
  if (p >= index_.size()) index_.resize(std::max(p + 1, index_.size() + index_.size() / 2), 0);
  index_[p] |= kChecked;
}

// The slot must hold a page, because slot.page is used as an index here.
void TPageCache::Release(size_t s) {
  TSlot& slot = slots_[s];
  index_[static_cast<size_t>(slot.page)] = 0;
  --count_;
  slot.page = -1;
  slot.referenced = false;
  SecureWipe(slot.data, static_cast<size_t>(data_size_));
  free_.push_back(s);
}

void TPageCache::Drop(int32_t page_no) {
  if (page_no < 0 || static_cast<size_t>(page_no) >= index_.size()) return;
  const uint32_t s = index_[static_cast<size_t>(page_no)] & kSlotMask;
  if (s != 0) Release(s - 1);
  // A page without a slot may still carry a checked mark, which must go too.
  index_[static_cast<size_t>(page_no)] = 0;
}

void TPageCache::DropFrom(int32_t first_page_no) {
  for (size_t s = 0; s < slots_.size() && count_ > 0; ++s) {
    if (slots_[s].page != -1 && slots_[s].page >= first_page_no) Release(s);
  }
  const auto first = static_cast<size_t>(std::max(first_page_no, 0));
  // Clears the marks of pages that have no slot, which the loop cannot reach.
  if (first < index_.size()) std::fill(index_.begin() + static_cast<ptrdiff_t>(first), index_.end(), 0);
}

void TPageCache::Clear() {
  for (TChunk& chunk : chunks_) {
    // Bytes past used were never handed out; the wipe has to come before the unmapping.
    SecureWipe(chunk.base, chunk.used);
    ::munmap(chunk.base, chunk.size);
  }
  chunks_.clear();
  slots_.clear();
  slots_.shrink_to_fit();
  free_.clear();
  free_.shrink_to_fit();
  index_.clear();
  index_.shrink_to_fit();
  count_ = 0;
  hand_ = 0;
}

}  // namespace vl
