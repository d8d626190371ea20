#include "base/ppmd_allocator.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vl {

namespace {

constexpr uint16_t kFreeStamp = 0xFFFF;

uint32_t U2B(uint32_t units) { return units * PpmSubAllocator::kUnitSize; }

}  // namespace

void ppmd_detail::Unmap::operator()(uint8_t* p) const { munmap(p, bytes); }

bool PpmSubAllocator::Allocate(uint32_t bytes) {
  heap_.reset();
  const long page_size = sysconf(_SC_PAGESIZE);
  const size_t page = page_size > 0 ? static_cast<size_t>(page_size) : 4096;
  const size_t usable = (size_t{kOrigin} + bytes + kUnitSize + page - 1) / page * page;
  void* p = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  heap_ = std::unique_ptr<uint8_t, ppmd_detail::Unmap>(static_cast<uint8_t*>(p),
                                                      ppmd_detail::Unmap{usable + page});
  if (mprotect(heap_.get() + usable, page, PROT_NONE) != 0) {
    heap_.reset();
    return false;
  }
  size_ = bytes;
  heap_end_ = kOrigin + bytes;
  // The bytes before kOrigin and the sentinel unit are read (null text
  // reference, end of a merge walk) but never written by the model; a fresh
  // mapping holds zeros there.
  Init();
  return true;
}

void PpmSubAllocator::Init() {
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
  if (lo_unit_ != hi_unit_) heap_.get()[lo_unit_] = 0;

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
    std::memcpy(heap_.get() + moved, heap_.get() + block, U2B(old_units));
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
    std::memcpy(heap_.get() + moved, heap_.get() + block, U2B(new_units));
    InsertNode(block, i0);
    return moved;
  }
  SplitBlock(block, i0, i1);
  return block;
}

}  // namespace vl
