/*
 * Builds a lock that its owning thread may enter again, from a plain std::mutex, an atomic owner
 * id and a depth count. Enter locks the mutex only when the caller is not already the owner, and
 * Leave unlocks it when the depth falls to zero. The owner id is stored after locking and cleared
 * before unlocking. The free functions forward to these methods.
 */
#include "base/critical_section.h"

#include <string>

#include "platform/exception.h"

namespace vl {

TCriticalSection::~TCriticalSection() {
  if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    depth_ = 0;
    // One unlock is enough at any depth, since nested Enter calls never lock the mutex again.
    mutex_.unlock();
  }
}

bool TCriticalSection::HeldByCurrentThread() const {
  return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void TCriticalSection::CheckNotHeld(const char* method) const {
  if (owner_.load(std::memory_order_relaxed) != std::thread::id()) {
    throw EInternalError(std::string("TCriticalSection.") + method + " - section is held");
  }
}

void TCriticalSection::Init() {
  CheckNotHeld("Init");
  initialized_.store(true);
}

void TCriticalSection::Done() {
  CheckNotHeld("Done");
  initialized_.store(false);
}

void TCriticalSection::Enter() {
  if (!initialized_.load()) {
    throw EInternalError("TCriticalSection.Enter - section is not initialised");
  }
  const std::thread::id self = std::this_thread::get_id();
  // Only this thread can have stored its own id, so a relaxed read that
  // sees it is exact; any other value means the lock must be taken.
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return;
  }
  mutex_.lock();
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
}

void TCriticalSection::Leave() {
  if (!HeldByCurrentThread()) {
    throw EInternalError("TCriticalSection.Leave - section is not held by this thread");
  }
  if (--depth_ == 0) {
    // Cleared before the unlock: afterwards another thread may already have stored its id, and
    // this store would wipe it.
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }
}

std::unique_ptr<TCriticalSection> AllocCriticalSection() {
  return std::make_unique<TCriticalSection>();
}

void InitCriticalSection(TCriticalSection& section) { section.Init(); }

void EnterCritical(TCriticalSection& section) { section.Enter(); }

void LeaveCritical(TCriticalSection& section) { section.Leave(); }

void DoneCriticalSection(TCriticalSection& section) { section.Done(); }

void FreeCriticalSection(std::unique_ptr<TCriticalSection>& section) {
  if (section == nullptr) return;
  // Throws before the reset, so the caller keeps its pointer when the section is held.
  section->CheckNotHeld("Free");
  section.reset();
}

}  // namespace vl
