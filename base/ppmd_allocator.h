// The unit-based sub-allocator of the block coder's context model. All model
// memory is one heap of the size the block names, carved whole into 12-byte
// units and handed out in runs of 1 to 128 units rounded up to one of 38 size
// classes, each with its own free list. Free runs are never merged.
//
// Heap layout (offsets from Base(); offset 0 is never a valid block, so it
// serves as the null reference):
//
//   [kOrigin, UnitsStart())     the reserve: 128 runs of 128 units, held back
//                               until memory first runs out
//   [UnitsStart(), lo_unit_)    runs of units handed out from the bottom
//   [lo_unit_, hi_unit_)        not yet handed out
//   [hi_unit_, heap end)        single units (contexts) handed out from the top
//   [heap end, + 12)            sentinel unit, never handed out
//
// When a request finds neither a free run of its class nor room in the
// untouched middle, a larger free run is split; when there is none, the
// reserve is released onto the free lists, once. After that a null result
// means the model must restart. Since when the model restarts is part of the
// coded stream, this accounting is exact and must not change.
//
// A run on a free list keeps the next run of the list at offset 4.
//
// The heap is a private anonymous mapping rather than a heap block: it is
// large, lives for one block of input and is mostly never touched, so pages
// come zeroed and only on first use. A page with no access follows it, so
// that a stray access past the sentinel faults instead of reading other
// memory. Mapping and first touches cost far more than coding a short note,
// so each thread keeps the last mapping it released, if that block used
// little of it, for its next block of the same size: the used extents are
// zeroed on release, and a kept mapping is as a fresh one.
//
// Ownership: owns the heap mapping (or hands it to its thread's keep); the
// model holding the allocator works in its memory through offsets.
// Thread use: one thread per object; a mapping is kept per thread, so no
// two threads ever share one.
// Invariants:
//  1. kOrigin <= UnitsStart() <= lo_unit_ <= hi_unit_ <= heap end, and every
//     difference of these is a multiple of 12.
//  2. Every block on free list i is Indx2Units(i) units long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vl {

namespace ppmd_detail {

// Size classes: 1, 2, 3, 4 units, then steps of 2 up to 12, of 3 up to 24 and
// of 4 up to 128.
struct UnitTables {
  uint8_t indx2units[38];
  uint8_t units2indx[128];
};

constexpr UnitTables MakeUnitTables() {
  UnitTables t{};
  unsigned k = 0;
  for (unsigned i = 0; i < 38; ++i) {
    unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
    do {
      t.units2indx[k++] = static_cast<uint8_t>(i);
    } while (--step != 0);
    t.indx2units[i] = static_cast<uint8_t>(k);
  }
  return t;
}

inline constexpr UnitTables kUnitTables = MakeUnitTables();

static_assert(kUnitTables.indx2units[37] == 128);

}  // namespace ppmd_detail

class PpmSubAllocator {
 public:
  static constexpr uint32_t kUnitSize = 12;
  static constexpr int kNumIndexes = 38;
  static constexpr uint32_t kOrigin = 4;

  PpmSubAllocator() = default;
  ~PpmSubAllocator() { Release(); }
  PpmSubAllocator(const PpmSubAllocator&) = delete;
  PpmSubAllocator& operator=(const PpmSubAllocator&) = delete;

  // Reserves a heap of `bytes` bytes; false when that memory is not
  // available. REQUIRES: 1 MB <= bytes <= 256 MB.
  bool Allocate(uint32_t bytes);

  // Empties the heap: all units become free and the reserve is held back.
  void Init();

  uint8_t* Base() const { return heap_; }
  uint32_t UnitsStart() const { return units_start_; }

  // Size classes: units of class i, and the class that holds n units.
  static uint32_t Indx2Units(int indx) { return ppmd_detail::kUnitTables.indx2units[indx]; }
  static int Units2Indx(uint32_t units) { return ppmd_detail::kUnitTables.units2indx[units - 1]; }

  // One unit for a context; 0 when memory is exhausted.
  uint32_t AllocContext() {
    if (hi_unit_ != lo_unit_) return hi_unit_ -= kUnitSize;
    if (free_list_[0] != 0) return RemoveNode(0);
    return AllocUnitsRare(0);
  }

  // A run of at least `units` units (1..128); 0 when memory is exhausted.
  uint32_t AllocUnits(uint32_t units);

  // Grows a run of old_units units by one unit, moving it when its size class
  // changes; returns the run's new offset, or 0 (the old run untouched) when
  // memory is exhausted.
  uint32_t ExpandUnits(uint32_t block, uint32_t old_units);

  // Shrinks a run from old_units to new_units, moving it to a free run of the
  // smaller class when one exists; returns its offset.
  uint32_t ShrinkUnits(uint32_t block, uint32_t old_units, uint32_t new_units);

  // Returns a run of `units` units to its free list.
  void FreeUnits(uint32_t block, uint32_t units) { InsertNode(block, Units2Indx(units)); }

 private:
  uint32_t Load32(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, heap_ + at, 4);
    return v;
  }
  void Store32(uint32_t at, uint32_t v) { std::memcpy(heap_ + at, &v, 4); }
  uint16_t Load16(uint32_t at) const {
    uint16_t v;
    std::memcpy(&v, heap_ + at, 2);
    return v;
  }
  void Store16(uint32_t at, uint16_t v) { std::memcpy(heap_ + at, &v, 2); }

  void InsertNode(uint32_t block, int indx) {
    Store32(block + 4, free_list_[indx]);
    free_list_[indx] = block;
  }
  uint32_t RemoveNode(int indx) {
    uint32_t block = free_list_[indx];
    free_list_[indx] = Load32(block + 4);
    return block;
  }

  void SplitBlock(uint32_t block, int old_indx, int new_indx);
  uint32_t AllocUnitsRare(int indx);

  // Zeroes what the model used and keeps or unmaps the mapping.
  void Release();
  // Widens the used extents by the current positions.
  void NoteExtents();

  uint8_t* heap_ = nullptr;
  size_t mapping_bytes_ = 0;  // heap and guard page
  // Used extents since the mapping was taken: [kOrigin, units_low_) (the
  // reserve, once released) and [units_low_, lo_high_) and [hi_low_, heap end).
  uint32_t units_low_ = 0;
  uint32_t lo_high_ = 0;
  uint32_t hi_low_ = 0;
  uint32_t size_ = 0;        // heap bytes, sentinel excluded
  uint32_t heap_end_ = 0;    // kOrigin + size_: the sentinel unit
  uint32_t units_start_ = 0;
  uint32_t lo_unit_ = 0;
  uint32_t hi_unit_ = 0;
  bool initialised_ = false;
  bool reserve_held_ = false;
  bool reserve_used_ = false;  // since the mapping was taken
  uint32_t free_list_[kNumIndexes] = {};
};

}  // namespace vl
