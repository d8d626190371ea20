#include "base/ppmd_allocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace vl {

namespace {

constexpr uint16_t kFreeStamp = 0xFFFF;

uint32_t U2B(uint32_t units) { return units * PpmSubAllocator::kUnitSize; }

}  // namespace

namespace {

// The mapping a thread released last, when small enough to keep.
struct KeptMapping {
  uint8_t* base = nullptr;
  size_t bytes = 0;

  void Drop() {
    if (base != nullptr) munmap(base, bytes);
    base = nullptr;
    bytes = 0;
  }
  ~KeptMapping() { Drop(); }
};

thread_local KeptMapping t_kept;

// A block that touched more than this is coded slowly enough that a new
// mapping costs little beside it, and keeping its pages would hold memory.
constexpr size_t kKeepLimit = size_t{4} << 20;

size_t PageSize() {
  const long page_size = sysconf(_SC_PAGESIZE);
  return page_size > 0 ? static_cast<size_t>(page_size) : 4096;
}

}  // namespace

bool PpmSubAllocator::Allocate(uint32_t bytes) {
  Release();
  const size_t page = PageSize();
  const size_t usable = (size_t{kOrigin} + bytes + kUnitSize + page - 1) / page * page;
  const size_t mapping = usable + page;
  if (t_kept.base != nullptr && t_kept.bytes == mapping) {
    heap_ = t_kept.base;
    t_kept.base = nullptr;
    t_kept.bytes = 0;
  } else {
    t_kept.Drop();
    void* p = mmap(nullptr, mapping, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    if (mprotect(static_cast<uint8_t*>(p) + usable, page, PROT_NONE) != 0) {
      munmap(p, mapping);
      return false;
    }
    heap_ = static_cast<uint8_t*>(p);
  }
  mapping_bytes_ = mapping;
  size_ = bytes;
  heap_end_ = kOrigin + bytes;
  // The bytes before kOrigin and the sentinel unit are read (null text
  // reference, end of a merge walk) but never written by the model: they
  // stay zero, as the whole mapping starts.
  text_ = 0;
  Init();
  text_high_ = kOrigin;
  units_low_ = lo_high_ = units_start_;
  hi_low_ = heap_end_;
  return true;
}

void PpmSubAllocator::NoteExtents() {
  if (text_ == 0) return;  // not yet initialised
  // A popped symbol was written one place above the text position.
  text_high_ = std::max(text_high_, std::min(text_ + 1, units_start_));
  units_low_ = std::min(units_low_, units_start_);
  lo_high_ = std::max(lo_high_, lo_unit_);
  hi_low_ = std::min(hi_low_, hi_unit_);
}

void PpmSubAllocator::Release() {
  if (heap_ == nullptr) return;
  NoteExtents();
  // The merge walk stamps the unit at lo_unit_ and links through the
  // sentinel; the sentinel's stamp is never written.
  const uint32_t lo_end = std::min(lo_high_ + kUnitSize, hi_low_);
  const size_t used = size_t{text_high_ - kOrigin} + (lo_end - units_low_) +
                      (heap_end_ + kUnitSize - hi_low_);
  if (used <= kKeepLimit) {
    std::memset(heap_ + kOrigin, 0, text_high_ - kOrigin);
    std::memset(heap_ + units_low_, 0, lo_end - units_low_);
    std::memset(heap_ + hi_low_, 0, heap_end_ + kUnitSize - hi_low_);
    t_kept.Drop();
    t_kept.base = heap_;
    t_kept.bytes = mapping_bytes_;
  } else {
    munmap(heap_, mapping_bytes_);
  }
  heap_ = nullptr;
  mapping_bytes_ = 0;
}

void PpmSubAllocator::Init() {
  NoteExtents();
  std::memset(free_list_, 0, sizeof(free_list_));
  text_ = kOrigin;
  hi_unit_ = heap_end_;
  lo_unit_ = units_start_ = hi_unit_ - U2B(size_ / 8 / kUnitSize * 7);
  glue_count_ = 0;
}

void PpmSubAllocator::SplitBlock(uint32_t block, int old_indx, int new_indx) {
  uint32_t diff = Indx2Units(old_indx) - Indx2Units(new_indx);
  uint32_t p = block + U2B(Indx2Units(new_indx));
  int i = Units2Indx(diff);
  if (Indx2Units(i) != diff) {
    // No class of exactly `diff` units: free the next smaller class and the rest.
    --i;
    InsertNode(p, i);
    p += U2B(Indx2Units(i));
    diff -= Indx2Units(i);
  }
  InsertNode(p, Units2Indx(diff));
}

void PpmSubAllocator::GlueFreeBlocks() {
  // The merge list hangs off the sentinel unit, whose stamp stays 0.
  const uint32_t head = heap_end_;
  auto next = [this](uint32_t b) { return Load32(b + 4); };
  auto prev = [this](uint32_t b) { return Load32(b + 8); };
  auto set_next = [this](uint32_t b, uint32_t v) { Store32(b + 4, v); };
  auto set_prev = [this](uint32_t b, uint32_t v) { Store32(b + 8, v); };
  auto unlink = [&](uint32_t b) {
    set_next(prev(b), next(b));
    set_prev(next(b), prev(b));
  };

  glue_count_ = 255;
  // A run ending at the untouched middle must not merge into it.
  if (lo_unit_ != hi_unit_) heap_[lo_unit_] = 0;

  set_next(head, head);
  set_prev(head, head);
  for (int i = 0; i < kNumIndexes; ++i) {
    while (free_list_[i] != 0) {
      uint32_t b = RemoveNode(i);
      // Insert right after the head.
      set_next(b, next(head));
      set_prev(b, head);
      set_prev(next(head), b);
      set_next(head, b);
      Store16(b, kFreeStamp);
      Store16(b + 2, static_cast<uint16_t>(Indx2Units(i)));
    }
  }

  for (uint32_t b = next(head); b != head; b = next(b)) {
    for (;;) {
      uint32_t units = Load16(b + 2);
      uint32_t after = b + U2B(units);
      if (Load16(after) != kFreeStamp) break;
      uint32_t after_units = Load16(after + 2);
      if (units + after_units >= 0x10000) break;
      unlink(after);
      Store16(b + 2, static_cast<uint16_t>(units + after_units));
    }
  }

  uint32_t b;
  while ((b = next(head)) != head) {
    unlink(b);
    uint32_t units = Load16(b + 2);
    for (; units > 128; units -= 128, b += U2B(128)) InsertNode(b, kNumIndexes - 1);
    int i = Units2Indx(units);
    if (Indx2Units(i) != units) {
      uint32_t rest = units - Indx2Units(--i);
      InsertNode(b + U2B(units - rest), static_cast<int>(rest) - 1);
    }
    InsertNode(b, i);
  }
}

uint32_t PpmSubAllocator::AllocUnitsRare(int indx) {
  if (glue_count_ == 0) {
    GlueFreeBlocks();
    if (free_list_[indx] != 0) return RemoveNode(indx);
  }
  int i = indx;
  do {
    if (++i == kNumIndexes) {
      // Nothing larger is free: take the units from the top of the text area.
      uint32_t bytes = U2B(Indx2Units(indx));
      --glue_count_;
      if (units_start_ - text_ > bytes) return units_start_ -= bytes;
      return 0;
    }
  } while (free_list_[i] == 0);
  uint32_t block = RemoveNode(i);
  SplitBlock(block, i, indx);
  return block;
}

uint32_t PpmSubAllocator::AllocUnits(uint32_t units) {
  int indx = Units2Indx(units);
  if (free_list_[indx] != 0) return RemoveNode(indx);
  uint32_t bytes = U2B(Indx2Units(indx));
  if (hi_unit_ - lo_unit_ >= bytes) {
    uint32_t block = lo_unit_;
    lo_unit_ += bytes;
    return block;
  }
  return AllocUnitsRare(indx);
}

uint32_t PpmSubAllocator::ExpandUnits(uint32_t block, uint32_t old_units) {
  int i0 = Units2Indx(old_units);
  int i1 = Units2Indx(old_units + 1);
  if (i0 == i1) return block;
  uint32_t moved = AllocUnits(old_units + 1);
  if (moved != 0) {
    std::memcpy(heap_ + moved, heap_ + block, U2B(old_units));
    InsertNode(block, i0);
  }
  return moved;
}

uint32_t PpmSubAllocator::ShrinkUnits(uint32_t block, uint32_t old_units, uint32_t new_units) {
  int i0 = Units2Indx(old_units);
  int i1 = Units2Indx(new_units);
  if (i0 == i1) return block;
  if (free_list_[i1] != 0) {
    uint32_t moved = RemoveNode(i1);
    std::memcpy(heap_ + moved, heap_ + block, U2B(new_units));
    InsertNode(block, i0);
    return moved;
  }
  SplitBlock(block, i0, i1);
  return block;
}

}  // namespace vl
