/*
 * Checks that tests can substitute the clock and the memory figure, and that the real sources
 * return afterwards.
 */
#include "platform/clock.h"
#include "platform/memory_status.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(Clock, ManualClockReplacesTheMonotonicClockWhileAlive) {
  uint64_t before = MonotonicMilliseconds();
  {
    ManualClock clock(5000);
    EXPECT_EQ(MonotonicMilliseconds(), 5000u);
    clock.Advance(1001);
    // The tick count follows the replaced clock too: 5000 + 1001.
    EXPECT_EQ(GetTickCount(), 6001u);
  }
  EXPECT_GE(MonotonicMilliseconds(), before);
}

TEST(MemoryStatus, ReportsAPositiveFigureAndHonoursTheOverride) {
  EXPECT_GT(AvailablePhysicalMemory(), 0u);
  SetAvailablePhysicalMemoryForTesting(12345);
  EXPECT_EQ(AvailablePhysicalMemory(), 12345u);
  // Setting 0 ends the override.
  SetAvailablePhysicalMemoryForTesting(0);
  EXPECT_NE(AvailablePhysicalMemory(), 12345u);
}

}  // namespace
}  // namespace vl
