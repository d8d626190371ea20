// TRandom_LFSR: a byte-oriented linear feedback shift register with
// byte-wise taps, the generator of the store (2032-bit register).
//
// Register sizes: a fixed table of 34 rows (bits, tap byte) from 32 to 2032
// bits. A size request takes the largest row not above it (the 128-bit row
// below 32 bits or for requests below 1). The tap table holds, for every
// byte value i, the carry-less product of i and the bit-reversed tap byte
// (below 2^15). Every tap byte has its top bit set, so the reversed byte is
// odd and the low byte of a product determines i: a step loses no state.
//
// Step, per output byte, filling the buffer from its last byte backwards:
//   out = reg[Position]; w = taps[out]; reg[Position] = low byte of w;
//   reg[Position - 1] (reg[LastIndex] when Position is 0) ^= high byte of w;
//   Position advances, wrapping to 0 after LastIndex.
//
// State body (see crypto/random.h), little-endian:
//   offset size
//   0      4    Size (register bits)
//   4      256  register (all of it, also the part above Size)
//   260    4    BasicSeed
//   264    4    Count
//   268    4    Position
//   272    4    LastIndex (Size / 8 - 1)
//
// Thread use: one thread at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/random.h"

namespace vl {

class TRandom_LFSR : public TRandom {
 public:
  static constexpr size_t kRegisterBytes = 256;
  static constexpr size_t kStateBodySize = 276;

  explicit TRandom_LFSR(std::string_view seed_text = {}, int size = 0, bool randomize = false,
                        std::shared_ptr<TProtection> protection = nullptr);
  ~TRandom_LFSR() override;

  void SetRegisterSize(int bits) override;
  std::string GetStateText() override;
  void SetStateText(std::string_view text) override;
  void Reseed(const void* data, ptrdiff_t length) override;
  void FillBuffer(void* buffer, size_t count) override;

  // True for the sizes of the table's rows.
  static bool IsRegisterSize(int bits);

 private:
  uint8_t register_[kRegisterBytes] = {};
  uint32_t position_ = 0;
  uint32_t last_index_ = 0;
  uint16_t taps_[256] = {};
};

}  // namespace vl
