// Physical memory figures of the machine, for the caches and logs that size
// themselves from the memory available.
#pragma once

#include <cstdint>

namespace vl {

// Bytes of physical memory available to new allocations ("MemAvailable" of
// /proc/meminfo). Falls back to 256 MiB when the figure cannot be read, so
// callers always get a usable, bounded budget.
uint64_t AvailablePhysicalMemory();

// Overrides the figure for tests; 0 restores the real one.
void SetAvailablePhysicalMemoryForTesting(uint64_t bytes);

// While alive, the figure is `bytes` (0: the machine's own), so that what
// sizes itself from it at open (a table's record cache and write log) does
// not depend on how loaded the machine is. Tests install at most one at a
// time.
class ManualMemoryFigure {
 public:
  explicit ManualMemoryFigure(uint64_t bytes) { SetAvailablePhysicalMemoryForTesting(bytes); }
  ~ManualMemoryFigure() { SetAvailablePhysicalMemoryForTesting(0); }
  ManualMemoryFigure(const ManualMemoryFigure&) = delete;
  ManualMemoryFigure& operator=(const ManualMemoryFigure&) = delete;
};

}  // namespace vl
