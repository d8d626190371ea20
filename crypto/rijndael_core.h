// The Rijndael block cipher underneath TCipher_Rijndael: the expanded key
// (RijndaelSchedule), its key expansion, and the round functions together
// with the whole-block part of chaining mode 0, in interchangeable kernels.
//
// Kernels: a portable one (byte tables, runs anywhere) and, on x86
// processors that have them, one on the processor's AES instructions. Both
// take the same schedule and give identical output; SelectedRijndaelKernel()
// picks the fastest the processor supports, once per process.
//
// The portable kernel indexes tables by key-dependent bytes, so its timing
// depends on the key through the data cache; it is the fallback for
// processors without AES instructions, not the path taken where they exist.
//
// Ownership: a RijndaelSchedule is a plain value (no pointers): copying it
// copies the key. Whoever holds one wipes it (explicit_bzero) when done.
//
// Thread use: the kernels are stateless functions; a schedule may be read by
// any number of threads at once. Each chain buffer belongs to one caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vl {

inline constexpr int kRijndaelBlockSize = 16;
inline constexpr int kRijndaelMaxKeySize = 32;
inline constexpr int kRijndaelMaxRounds = 14;

// Round keys of one key.
//
// Invariants, once ExpandRijndaelKey has filled it:
//   1. rounds is 10, 12 or 14.
//   2. enc[r] is the round key of round r, its bytes in the order the block
//      is loaded (column by column), for r in 0..rounds.
//   3. dec[] are the keys of the equivalent inverse cipher: dec[0] =
//      enc[rounds], dec[r] = InvMixColumns(enc[rounds - r]) for
//      0 < r < rounds, dec[rounds] = enc[0].
//   4. Rows above `rounds` are zero.
struct RijndaelSchedule {
  alignas(16) uint8_t enc[kRijndaelMaxRounds + 1][kRijndaelBlockSize];
  alignas(16) uint8_t dec[kRijndaelMaxRounds + 1][kRijndaelBlockSize];
  int rounds;
};
static_assert(sizeof(RijndaelSchedule::enc) + sizeof(RijndaelSchedule::dec) == 480);

// Expands `key_size` bytes of `key` (0 to 32; shorter keys are padded with
// zero bytes) into `schedule`. Up to 16 bytes give 10 rounds, up to 24 give
// 12, both expanded as the published standard does. A longer key gives 14
// rounds and this cipher's own 32-byte expansion, which diffuses every new
// key word into all that follow it, so from round key 3 on it differs from
// the standard 256-bit schedule. Raises EInternalError for a size outside
// 0..32 or a null key with a non-zero size.
void ExpandRijndaelKey(const void* key, int key_size, RijndaelSchedule& schedule);

// One implementation of the block functions and of mode 0 over whole blocks.
//
// Mode 0 (F is the 16-byte chain value, E and D the block functions):
//   encode: C := E(P xor F); F := C xor F
//   decode: P := D(C) xor F; F := C xor F
// Enciphering is serial (each block needs the previous F); deciphering is
// not, since every F is the xor of the ciphertext before it, so kernels may
// work on several blocks at once there.
//
// REQUIRES for the *_blocks functions: source and dest are the same buffer
// or do not overlap; each holds blocks * 16 bytes; `chain` holds 16 bytes
// and is updated to the value after the last block.
struct RijndaelKernel {
  const char* name;
  void (*encipher_block)(const RijndaelSchedule& schedule, uint8_t block[16]);
  void (*decipher_block)(const RijndaelSchedule& schedule, uint8_t block[16]);
  void (*encode_blocks)(const RijndaelSchedule& schedule, uint8_t chain[16],
                        const uint8_t* source, uint8_t* dest, size_t blocks);
  void (*decode_blocks)(const RijndaelSchedule& schedule, uint8_t chain[16],
                        const uint8_t* source, uint8_t* dest, size_t blocks);
};

// The table-driven kernel; always available.
const RijndaelKernel& PortableRijndaelKernel();

// The kernel on the processor's AES instructions, or null when this
// processor (or this build's architecture) lacks them.
const RijndaelKernel* AesNiRijndaelKernel();

// AesNiRijndaelKernel() when available, else PortableRijndaelKernel();
// decided on first call.
const RijndaelKernel& SelectedRijndaelKernel();

}  // namespace vl
