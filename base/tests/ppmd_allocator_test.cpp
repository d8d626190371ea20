/*
 * Checks the sub-allocator through the offsets it hands out, for runs of units and for single
 * units from AllocContext, with 0 as the sign that memory ran out. Allocate must come first; Init
 * then empties the heap without another Allocate. LiveBlocks mirrors the blocks in use, so that
 * overlaps and lost bytes show up, while other tests drain the heap and count what it gives. The
 * last test destroys one allocator and looks for leftovers of its writes in the next.
 */
#include "base/ppmd_allocator.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

constexpr uint32_t kUnit = PpmSubAllocator::kUnitSize;
constexpr uint32_t kHeap = 1u << 20;
constexpr uint32_t kHeapUnits = kHeap / kUnit;
// The part of the heap held back at first: 128 runs of 128 units, or 16384 units.
constexpr uint32_t kReserveUnits = 128 * 128;

TEST(PpmSubAllocator, SizeClassesRoundUp) {
  // Class sizes rise by 1 up to 4, by 2 up to 12, by 3 up to 24 and by 4 up to 128, which makes 38
  // classes.
  const uint32_t expected[] = {1,  2,  3,  4,  6,  8,  10, 12, 15,  18,  21,  24,  28,
                               32, 36, 40, 44, 48, 52, 56, 60, 64,  68,  72,  76,  80,
                               84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};
  for (int i = 0; i < PpmSubAllocator::kNumIndexes; ++i) {
    EXPECT_EQ(PpmSubAllocator::Indx2Units(i), expected[i]) << i;
  }
  // The chosen class must be the smallest that fits: 13 units go to the class of 15, because the
  // one below holds only 12.
  for (uint32_t units = 1; units <= 128; ++units) {
    const int i = PpmSubAllocator::Units2Indx(units);
    EXPECT_GE(PpmSubAllocator::Indx2Units(i), units);
    if (i > 0) {
      EXPECT_LT(PpmSubAllocator::Indx2Units(i - 1), units);
    }
  }
}

// Live blocks by offset, each filled with its own byte, checked for overlap
// and for content after every move.
class LiveBlocks {
 public:
  explicit LiveBlocks(PpmSubAllocator& a) : a_(a) {}
  // Blocks already recorded are disjoint and sorted by offset, so a new one can only collide with
  // its direct neighbours. The function returns void because the ASSERT macros need that.
  void Add(uint32_t at, uint32_t units, uint8_t fill) {
    ASSERT_NE(at, 0u);
    ASSERT_GE(at, a_.UnitsStart());
    ASSERT_LE(at + units * kUnit, a_.UnitsStart() + Span());
    auto next = blocks_.lower_bound(at);
    if (next != blocks_.end()) {
      ASSERT_LE(at + units * kUnit, next->first) << "overlap";
    }
    if (next != blocks_.begin()) {
      auto prev = std::prev(next);
      ASSERT_LE(prev->first + prev->second.units * kUnit, at) << "overlap";
    }
    blocks_[at] = {units, fill};
    std::memset(a_.Base() + at, fill, units * kUnit);
  }
  void Check() const {
    for (const auto& [at, b] : blocks_) {
      for (uint32_t i = 0; i < b.units * kUnit; ++i) ASSERT_EQ(a_.Base()[at + i], b.fill) << at;
    }
  }
  uint32_t Span() const { return span_; }
  // Must be called before the first Add: with the initial span of 0 the upper bound check there
  // fails for every block.
  void SetSpan(uint32_t s) { span_ = s; }
  std::map<uint32_t, uint32_t> Units() const {
    std::map<uint32_t, uint32_t> m;
    for (const auto& [at, b] : blocks_) m[at] = b.units;
    return m;
  }
  void Remove(uint32_t at) { blocks_.erase(at); }

 private:
  struct Block {
    uint32_t units;
    uint8_t fill;
  };
  PpmSubAllocator& a_;
  std::map<uint32_t, Block> blocks_;
  uint32_t span_ = 0;
};

TEST(PpmSubAllocator, BlocksNeverOverlapAndKeepTheirBytesThroughMoves) {
  PpmSubAllocator a;
  ASSERT_TRUE(a.Allocate(kHeap));
  LiveBlocks live(a);
  // Add adds UnitsStart back, so blocks may reach up to offset 2^20 + 4, wherever the units start.
  live.SetSpan((1u << 20) + 4 - a.UnitsStart());
  uint8_t fill = 1;
  std::vector<std::pair<uint32_t, uint32_t>> runs;  // offset, units
  for (uint32_t i = 0; i < 400; ++i) {
    // 37 and 40 share no factor, so 40 successive rounds request each size from 1 to 40 once.
    const uint32_t units = 1 + (i * 37) % 40;
    const uint32_t at = a.AllocUnits(units);
    live.Add(at, units, fill++);
    runs.push_back({at, units});
    if (i % 3 == 0) {
      const uint32_t c = a.AllocContext();
      live.Add(c, 1, fill++);
    }
  }
  live.Check();
  // Free every other run, then grow and shrink the rest.
  for (size_t i = 0; i < runs.size(); i += 2) {
    a.FreeUnits(runs[i].first, runs[i].second);
    live.Remove(runs[i].first);
  }
  for (size_t i = 1; i < runs.size(); i += 2) {
    auto [at, units] = runs[i];
    // The fill byte is read before the block moves, since its old place may be reused afterwards.
    const uint8_t f = a.Base()[at];
    live.Remove(at);
    if (units < 128) {
      // Runs at odd positions have even sizes. Run 1 has 1 + 37 = 38 units, grows to 39 and is
      // then cut to 39 / 2 = 19; after each step the surviving part must still hold the old bytes.
      const uint32_t grown = a.ExpandUnits(at, units);
      ASSERT_NE(grown, 0u);
      for (uint32_t k = 0; k < units * kUnit; ++k) ASSERT_EQ(a.Base()[grown + k], f);
      at = grown;
      ++units;
    }
    if (units > 2) {
      const uint32_t shrunk = a.ShrinkUnits(at, units, units / 2);
      for (uint32_t k = 0; k < units / 2 * kUnit; ++k) ASSERT_EQ(a.Base()[shrunk + k], f);
      at = shrunk;
      units /= 2;
    }
    live.Add(at, units, f);
  }
  live.Check();
}

// Runs of the largest class until memory runs out: those of the untouched
// middle, then the 128 runs of the reserve.
uint32_t CountLargestRuns(PpmSubAllocator& a) {
  // Uses up the heap as it counts, so a caller needs Init before it can allocate again.
  uint32_t n = 0;
  while (a.AllocUnits(128) != 0) ++n;
  return n;
}

TEST(PpmSubAllocator, TheReserveIsReleasedOnceWhenMemoryFirstRunsOut) {
  PpmSubAllocator a;
  ASSERT_TRUE(a.Allocate(kHeap));
  // The division rounds down: units left over in the middle that do not fill a run of 128 cannot
  // serve such a request.
  EXPECT_EQ(CountLargestRuns(a), (kHeapUnits - kReserveUnits) / 128 + 128);
  EXPECT_EQ(a.AllocUnits(128), 0u);
  // A restart holds the reserve back again.
  a.Init();
  EXPECT_EQ(CountLargestRuns(a), (kHeapUnits - kReserveUnits) / 128 + 128);
}

TEST(PpmSubAllocator, EveryUnitIsHandedOutAndFreedUnitsAreNeverMerged) {
  PpmSubAllocator a;
  ASSERT_TRUE(a.Allocate(kHeap));
  std::vector<uint32_t> units;
  for (;;) {
    const uint32_t c = a.AllocContext();
    if (c == 0) break;
    units.push_back(c);
  }
  // Larger free runs (the reserve) are split down to single units.
  EXPECT_EQ(units.size(), kHeapUnits);
  EXPECT_EQ(a.AllocUnits(1), 0u);
  // The heap is now full of free units, but no two of them have been joined.
  for (uint32_t c : units) a.FreeUnits(c, 1);
  // Adjacent free units stay single: only one-unit requests succeed.
  EXPECT_EQ(a.AllocUnits(2), 0u);
  EXPECT_NE(a.AllocUnits(1), 0u);
}

TEST(PpmSubAllocator, InitEmptiesTheHeap) {
  PpmSubAllocator a;
  ASSERT_TRUE(a.Allocate(kHeap));
  // The offset a fresh heap gives first; the same request after Init must return it again, which
  // shows that the start position is reset too.
  const uint32_t first = a.AllocUnits(128);
  while (a.AllocContext() != 0) {
  }
  a.Init();
  EXPECT_EQ(a.AllocUnits(128), first);
  EXPECT_NE(a.AllocContext(), 0u);
}

TEST(PpmSubAllocator, AKeptHeapComesBackAsZeroAsANewOne) {
  // Every byte the model can write: units from both ends and from the
  // released reserve.
  std::vector<uint32_t> written;
  uint8_t* first_base = nullptr;
  {
    // The inner scope destroys this allocator before the next one allocates, so that its heap can
    // be taken over.
    PpmSubAllocator a;
    ASSERT_TRUE(a.Allocate(1u << 20));
    first_base = a.Base();
    for (int i = 0; i < 200; ++i) {
      const uint32_t run = a.AllocUnits(1 + i % 128);
      ASSERT_NE(run, 0u);
      std::memset(a.Base() + run, 0xEE, (1 + i % 128) * kUnit);
      written.push_back(run);
      // Half of the runs are freed, but their offsets stay in the list: freed memory must come
      // back as zero as well.
      if (i % 2) a.FreeUnits(run, 1 + i % 128);
    }
    for (;;) {
      const uint32_t c = a.AllocContext();
      if (c == 0) break;
      std::memset(a.Base() + c, 0xEE, kUnit);
      written.push_back(c);
    }
    a.Init();  // a restart in between
    const uint32_t c = a.AllocContext();
    std::memset(a.Base() + c, 0xEE, kUnit);
    written.push_back(c);
  }
  PpmSubAllocator b;
  ASSERT_TRUE(b.Allocate(1u << 20));
  // With a different mapping the zeros would say nothing about the reuse of a kept heap.
  if (b.Base() != first_base) GTEST_SKIP() << "the mapping was not kept";
  for (uint32_t at : written) ASSERT_EQ(b.Base()[at], 0) << at;
  // Samples the whole range, including bytes that belong to no recorded block.
  for (uint32_t at = 0; at < (1u << 20) + PpmSubAllocator::kOrigin + kUnit; at += 97) {
    ASSERT_EQ(b.Base()[at], 0) << at;
  }
}

}  // namespace
}  // namespace vl
