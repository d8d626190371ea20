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

}  // namespace vl
