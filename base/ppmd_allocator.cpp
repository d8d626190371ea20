#include "base/ppmd_allocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace vl {

namespace {

// The reserve: runs of the largest class, released the first time memory
// runs out.
constexpr uint32_t kReserveRuns = 128;
constexpr uint32_t kReserveRunUnits = 128;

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
  initialised_ = false;
  reserve_used_ = false;
  Init();
  units_low_ = lo_high_ = units_start_;
  hi_low_ = heap_end_;
  return true;
}

void PpmSubAllocator::NoteExtents() {
  if (!initialised_) return;
  units_low_ = std::min(units_low_, units_start_);
  lo_high_ = std::max(lo_high_, lo_unit_);
  hi_low_ = std::min(hi_low_, hi_unit_);
}

void PpmSubAllocator::Release() {
  if (heap_ == nullptr) return;
  NoteExtents();
  const uint32_t reserve_end = reserve_used_ ? units_low_ : kOrigin;
  const size_t used = size_t{reserve_end - kOrigin} + (lo_high_ - units_low_) +
                      (heap_end_ - hi_low_);
  if (used <= kKeepLimit) {
    std::memset(heap_ + kOrigin, 0, reserve_end - kOrigin);
    std::memset(heap_ + units_low_, 0, lo_high_ - units_low_);
    std::memset(heap_ + hi_low_, 0, heap_end_ - hi_low_);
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
  hi_unit_ = heap_end_;
  lo_unit_ = units_start_ = heap_end_ - U2B(size_ / kUnitSize) + U2B(kReserveRuns * kReserveRunUnits);
  reserve_held_ = true;
  initialised_ = true;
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

uint32_t PpmSubAllocator::AllocUnitsRare(int indx) {
  for (;;) {
    for (int i = indx + 1; i < kNumIndexes; ++i) {
      if (free_list_[i] != 0) {
        const uint32_t block = RemoveNode(i);
        SplitBlock(block, i, indx);
        return block;
      }
    }
    if (!reserve_held_) return 0;
    reserve_held_ = false;
    reserve_used_ = true;
    const int top = Units2Indx(kReserveRunUnits);
    for (uint32_t r = kReserveRuns; r != 0; --r) {
      InsertNode(units_start_ - U2B(r * kReserveRunUnits), top);
    }
    if (free_list_[indx] != 0) return RemoveNode(indx);
  }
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
