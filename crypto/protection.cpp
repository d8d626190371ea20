/*
 * Links protection objects into a chain through shared pointers and passes each call down it. The
 * base does no coding itself: Begin, Process and End just forward to the next object, and
 * descendants add their own step around that. ProcessBuffer runs the three in order for a single
 * buffer. The helpers at the end supply xor and clock-seeded noise to the descendants.
 */
#include "crypto/protection.h"

#include <time.h>

#include <utility>

namespace vl {

TProtection::TProtection(std::shared_ptr<TProtection> protection) {
  SetProtection(std::move(protection));
}

TProtection::~TProtection() = default;

void TProtection::SetProtection(std::shared_ptr<TProtection> protection) {
  // The walk covers the new object and everything chained behind it, so a cycle is refused before
  // the link is stored and the old link survives the raise. Null ends the walk at once and
  // unchains.
  for (const TProtection* p = protection.get(); p != nullptr; p = p->protection_.get()) {
    if (p == this) {
      throw EProtection("Circular Protection detected, Protection Object is invalid.");
    }
  }
  protection_ = std::move(protection);
}

bool TProtection::Performs(TPAction action) const {
  // Only actions 0 to 7 are looked up in the mask; larger ones count as performed whatever the
  // mask holds.
  if (action < 0) return false;
  if (action > 7) return true;
  return (actions_ & ActionBit(action)) != 0;
}

void TProtection::BeginProcess(TPAction action) {
  if (protection_) protection_->BeginProcess(action);
}

void TProtection::EndProcess(TPAction action) {
  if (protection_) protection_->EndProcess(action);
}

void TProtection::ProcessChunk(void* buffer, size_t size, TPAction action) {
  if (protection_) protection_->ProcessChunk(buffer, size, action);
}

size_t TProtection::ProcessBuffer(void* buffer, size_t size, TPAction action) {
  // This stands outside the try, so if it raises, EndProcess is not called.
  BeginProcess(action);
  try {
    ProcessChunk(buffer, size, action);
  } catch (...) {
    // The first failure is the one worth reporting; a second one from
    // EndProcess would only hide it.
    try {
      EndProcess(action);
    } catch (...) {
    }
    throw;
  }
  EndProcess(action);
  return size;
}

void XorBlocks(const void* a, const void* b, size_t count, void* dest) {
  const auto* pa = static_cast<const uint8_t*>(a);
  const auto* pb = static_cast<const uint8_t*>(b);
  auto* pd = static_cast<uint8_t*>(dest);
  for (size_t i = 0; i < count; ++i) pd[i] = static_cast<uint8_t>(pa[i] ^ pb[i]);
}

uint32_t ScrambleBuffer(uint32_t seed, void* buffer, size_t size) {
  auto* p = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < size; ++i) {
    // Each input byte enters the seed, so an output byte depends on all bytes before it. Seed 0
    // over two zero bytes gives seeds 1 and 0x08088406, hence output 00 08.
    seed ^= p[i];
    seed = seed * 134775813u + 1u;
    p[i] = static_cast<uint8_t>(seed >> 24);
  }
  return seed;
}

uint32_t ClockSeed() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t day_ms =
      (static_cast<uint64_t>(now.tv_sec) % 86400u) * 1000u +
      static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  timespec counter{};
  clock_gettime(CLOCK_MONOTONIC, &counter);
  const uint64_t ticks =
      static_cast<uint64_t>(counter.tv_sec) * 1000000000u + static_cast<uint64_t>(counter.tv_nsec);
  // The milliseconds of the day stay below 86400000 and fit 32 bits; the wider tick count is
  // folded in by both halves.
  return static_cast<uint32_t>(day_ms) ^ static_cast<uint32_t>(ticks) ^
         static_cast<uint32_t>(ticks >> 32);
}

}  // namespace vl
