// TProtection: the common base of ciphers, hashes and random generators.
// A protection object codes buffers through four virtual slots and may have
// another protection object chained behind it, to which the base slots pass
// every call; a derived class runs its own step around the chained one.
//
// Ownership: the chain is held by std::shared_ptr. An object keeps its
// chained protection alive for as long as it refers to it, so the chained
// object read back is always a live one (or nothing). Objects themselves may
// be owned by unique_ptr or shared_ptr; only chaining needs the shared form.
//
// Thread use: an object carries coding state; one thread at a time.
//
// Invariants:
//   1. The chain starting at Protection() never reaches the object itself
//      (SetProtection refuses such a link with EProtection).
//   2. Actions() holds only codes 0 to 7; codes above 7 are always performed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/exception.h"

namespace vl {

// Raised by the protection classes; the circular chain is its one message.
class EProtection : public Exception {
 public:
  using Exception::Exception;
};

// Action codes passed to the slots.
using TPAction = int;
inline constexpr TPAction paDefault = 0;
inline constexpr TPAction paDecode = 1;
inline constexpr TPAction paEncode = 2;
inline constexpr TPAction paCalc = 3;      // read only: the data stays
inline constexpr TPAction paScramble = 4;  // mix clock-seeded noise in

// A set of action codes 0 to 7, one bit per code.
using TPActions = uint8_t;
constexpr TPActions ActionBit(TPAction action) {
  return static_cast<TPActions>(1u << action);
}
inline constexpr TPActions kDefaultActions =
    ActionBit(paDefault) | ActionBit(paDecode) | ActionBit(paEncode) |
    ActionBit(paCalc) | ActionBit(paScramble);

class TProtection {
 public:
  // Chains `protection` (may be null); Actions become codes 0 to 4.
  explicit TProtection(std::shared_ptr<TProtection> protection = nullptr);
  virtual ~TProtection();
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;

  const std::shared_ptr<TProtection>& Protection() const { return protection_; }
  // Raises EProtection "Circular Protection detected, Protection Object is
  // invalid." when `protection` is this object or has it in its own chain;
  // the old link then stays.
  void SetProtection(std::shared_ptr<TProtection> protection);

  TPActions Actions() const { return actions_; }
  void SetActions(TPActions actions) { actions_ = actions; }
  // True when this object performs `action`: codes 0 to 7 only when in
  // Actions(), codes above 7 always, negative codes never.
  bool Performs(TPAction action) const;

  // Slots. The base versions pass the call on to the chained protection.
  virtual void BeginProcess(TPAction action);
  virtual void EndProcess(TPAction action);
  virtual void ProcessChunk(void* buffer, size_t size, TPAction action);
  // BeginProcess, ProcessChunk, EndProcess (also when ProcessChunk throws).
  // Returns `size`.
  virtual size_t ProcessBuffer(void* buffer, size_t size, TPAction action);

 private:
  std::shared_ptr<TProtection> protection_;
  TPActions actions_ = kDefaultActions;
};

// dest[i] = a[i] xor b[i] for `count` bytes; a, b and dest may coincide.
void XorBlocks(const void* a, const void* b, size_t count, void* dest);

// Mixes noise into a buffer: for each byte p, the low byte of the seed is
// xored with p, seed = seed * 134775813 + 1 (mod 2^32), and p becomes the top
// byte of the seed. Returns the final seed. The random generator uses the
// same step over its register.
uint32_t ScrambleBuffer(uint32_t seed, void* buffer, size_t size);

// A 32-bit seed from the clocks: milliseconds of the current UTC day xor the
// low and the high 32 bits of a nanosecond monotonic counter.
uint32_t ClockSeed();

}  // namespace vl
