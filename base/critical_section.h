// TCriticalSection: the engine's re-entrant lock, with the six calls through
// which the data manager, the session registry and the plain-file-system
// manager use it. Owners create a section with AllocCriticalSection and
// InitCriticalSection and release it with DoneCriticalSection and
// FreeCriticalSection; in between, EnterCritical and LeaveCritical nest for
// the owning thread (owners keep their own depth counters where they need
// them).
//
// Ownership: the unique_ptr returned by AllocCriticalSection owns the section;
// FreeCriticalSection destroys it and empties the caller's pointer.
// Thread use: Enter and Leave from any thread; Init, Done and Free only while
// no thread holds the section.
//
// Misuse (entering a section that is not initialised, leaving one the thread
// does not hold, finishing or freeing one that is held) is a programming
// error and raises EInternalError instead of leaving the lock undefined.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vl {

class TCriticalSection;
void FreeCriticalSection(std::unique_ptr<TCriticalSection>& section);

class TCriticalSection {
 public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;
  // A section still held by the destroying thread is released first.
  ~TCriticalSection();

  void Init();
  void Done();
  // Blocks until the section is free or already held by this thread.
  void Enter();
  void Leave();
  // True when the calling thread holds the section.
  bool HeldByCurrentThread() const;

 private:
  friend void FreeCriticalSection(std::unique_ptr<TCriticalSection>& section);
  void CheckNotHeld(const char* method) const;

  std::mutex mutex_;
  // Non-default iff some thread holds mutex_; written only by that thread.
  std::atomic<std::thread::id> owner_{};
  // Nesting depth of the owner; touched only by the owner.
  int32_t depth_ = 0;
  std::atomic<bool> initialized_{false};
};

// Holds a section for one scope: Enter on construction, Leave on destruction.
class TCriticalSectionGuard {
 public:
  explicit TCriticalSectionGuard(TCriticalSection& section) : section_(section) {
    section_.Enter();
  }
  TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
  TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;
  // Leaves only what this thread still holds, so a destructor never throws.
  ~TCriticalSectionGuard() {
    if (section_.HeldByCurrentThread()) section_.Leave();
  }

 private:
  TCriticalSection& section_;
};

// A new section, not yet initialised.
std::unique_ptr<TCriticalSection> AllocCriticalSection();
void InitCriticalSection(TCriticalSection& section);
void EnterCritical(TCriticalSection& section);
void LeaveCritical(TCriticalSection& section);
void DoneCriticalSection(TCriticalSection& section);
// Destroys the section and sets section to nothing; nothing when it is empty.
void FreeCriticalSection(std::unique_ptr<TCriticalSection>& section);

}  // namespace vl
