// Time sources of the system, behind one seam so that tests can set the
// clock by hand.
//
// Thread use: the functions may be called from any thread. A ManualClock is
// installed for the lifetime of its object; tests install at most one at a
// time.
#pragma once

#include <atomic>
#include <cstdint>

namespace vl {

// Milliseconds of a monotonic clock since an arbitrary start, wrapping at
// 2^32 like the platform's tick count. Only differences are meaningful.
uint32_t GetTickCount();

// Milliseconds of the monotonic clock as 64 bits (no wrap).
uint64_t MonotonicMilliseconds();

// While alive, replaces the monotonic clock with a value the test sets.
class ManualClock {
 public:
  explicit ManualClock(uint64_t start_ms = 1000);
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void Set(uint64_t ms) { now_.store(ms); }
  void Advance(uint64_t ms) { now_.fetch_add(ms); }
  uint64_t Now() const { return now_.load(); }

 private:
  std::atomic<uint64_t> now_;
};

}  // namespace vl
