/*
 * Takes the time from the installed ManualClock, or else from CLOCK_MONOTONIC; GetTickCount
 * narrows the same value.
 */
#include "platform/clock.h"

#include <time.h>

namespace vl {
namespace {

std::atomic<ManualClock*> g_manual{nullptr};

}  // namespace

uint64_t MonotonicMilliseconds() {
  if (ManualClock* manual = g_manual.load(std::memory_order_acquire)) {
    return manual->Now();
  }
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 345678901 ns give 2000 + 345 = 2345.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t GetTickCount() { return static_cast<uint32_t>(MonotonicMilliseconds()); }

ManualClock::ManualClock(uint64_t start_ms) : now_(start_ms) {
  g_manual.store(this, std::memory_order_release);
}

ManualClock::~ManualClock() {
  ManualClock* self = this;
  // Uninstalls only itself: if another clock has been installed since, that one stays.
  g_manual.compare_exchange_strong(self, nullptr);
}

}  // namespace vl
