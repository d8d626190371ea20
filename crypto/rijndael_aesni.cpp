// The Rijndael kernel on the processor's AES instructions. The instructions
// implement one standard round each and take any round key, so they run this
// cipher's own key schedule unchanged. Only the functions marked
// VL_AESNI_TARGET use them, and AesNiRijndaelKernel() hands them out only
// after cpuid has confirmed the instructions exist; the rest of the build
// keeps the baseline instruction set.
#include "crypto/rijndael_core.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <string>

#include "platform/exception.h"

namespace vl {

#if defined(__x86_64__) || defined(__i386__)

namespace {

#define VL_AESNI_TARGET __attribute__((target("aes,sse4.1")))

// Blocks deciphered side by side: enough to hide the latency of the round
// instruction on current processors, few enough to stay in registers.
constexpr int kLanes = 8;

VL_AESNI_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

VL_AESNI_TARGET inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

template <int R>
VL_AESNI_TARGET inline void LoadKeys(const uint8_t (*rows)[16], __m128i k[R + 1]) {
  for (int r = 0; r <= R; ++r) k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[r]));
}

template <int R>
VL_AESNI_TARGET void EncipherBlockR(const RijndaelSchedule& ks, uint8_t block[16]) {
  __m128i k[R + 1];
  LoadKeys<R>(ks.enc, k);
  __m128i x = _mm_xor_si128(Load(block), k[0]);
#pragma GCC unroll 14
  for (int r = 1; r < R; ++r) x = _mm_aesenc_si128(x, k[r]);
  Store(block, _mm_aesenclast_si128(x, k[R]));
}

template <int R>
VL_AESNI_TARGET void DecipherBlockR(const RijndaelSchedule& ks, uint8_t block[16]) {
  __m128i k[R + 1];
  LoadKeys<R>(ks.dec, k);
  __m128i x = _mm_xor_si128(Load(block), k[0]);
#pragma GCC unroll 14
  for (int r = 1; r < R; ++r) x = _mm_aesdec_si128(x, k[r]);
  Store(block, _mm_aesdeclast_si128(x, k[R]));
}

// Mode 0 enciphering is serial, so the loop is arranged to keep nothing but
// the rounds on the path from one block to the next: the input of block i+1
// is P[i+1] ^ F[i] ^ k0 = (P[i+1] ^ F[i-1] ^ k0) ^ C[i], and since the last
// round ends by xoring its key, the last round of block i with key
// k[R] ^ (P[i+1] ^ F[i-1] ^ k0) yields that input directly. The ciphertext
// itself comes from a second last round beside it.
template <int R>
VL_AESNI_TARGET void EncodeBlocksR(const RijndaelSchedule& ks, uint8_t chain[16],
                                   const uint8_t* source, uint8_t* dest, size_t blocks) {
  if (blocks == 0) return;
  __m128i k[R + 1];
  LoadKeys<R>(ks.enc, k);
  __m128i f = Load(chain);
  __m128i x = _mm_xor_si128(_mm_xor_si128(Load(source), f), k[0]);
  for (size_t i = 0;; ++i) {
#pragma GCC unroll 14
    for (int r = 1; r < R; ++r) x = _mm_aesenc_si128(x, k[r]);
    const __m128i c = _mm_aesenclast_si128(x, k[R]);
    if (i + 1 == blocks) {
      Store(dest + 16 * i, c);
      f = _mm_xor_si128(f, c);
      break;
    }
    const __m128i y = _mm_xor_si128(_mm_xor_si128(Load(source + 16 * (i + 1)), f), k[0]);
    x = _mm_aesenclast_si128(x, _mm_xor_si128(k[R], y));
    Store(dest + 16 * i, c);
    f = _mm_xor_si128(f, c);
  }
  Store(chain, f);
}

// Mode 0 deciphering: every chain value is known from the ciphertext alone,
// so kLanes blocks go through the rounds together. All of a group's
// ciphertext is loaded before any plaintext is stored, which keeps
// deciphering in place correct.
template <int R>
VL_AESNI_TARGET void DecodeBlocksR(const RijndaelSchedule& ks, uint8_t chain[16],
                                   const uint8_t* source, uint8_t* dest, size_t blocks) {
  __m128i k[R + 1];
  LoadKeys<R>(ks.dec, k);
  __m128i f = Load(chain);
  for (; blocks >= kLanes; blocks -= kLanes, source += 16 * kLanes, dest += 16 * kLanes) {
    __m128i c[kLanes];
    __m128i x[kLanes];
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) {
      c[j] = Load(source + 16 * j);
      x[j] = _mm_xor_si128(c[j], k[0]);
    }
#pragma GCC unroll 14
    for (int r = 1; r < R; ++r) {
#pragma GCC unroll 8
      for (int j = 0; j < kLanes; ++j) x[j] = _mm_aesdec_si128(x[j], k[r]);
    }
    // P[j] = D(C[j]) ^ F[j-1]; the xor folds into the last round's key.
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) {
      x[j] = _mm_aesdeclast_si128(x[j], _mm_xor_si128(k[R], f));
      f = _mm_xor_si128(f, c[j]);
    }
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) Store(dest + 16 * j, x[j]);
  }
  for (; blocks > 0; --blocks, source += 16, dest += 16) {
    const __m128i c = Load(source);
    __m128i x = _mm_xor_si128(c, k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < R; ++r) x = _mm_aesdec_si128(x, k[r]);
    Store(dest, _mm_aesdeclast_si128(x, _mm_xor_si128(k[R], f)));
    f = _mm_xor_si128(f, c);
  }
  Store(chain, f);
}

[[noreturn]] void BadRounds(int rounds) {
  throw EInternalError("Rijndael schedule with " + std::to_string(rounds) + " rounds");
}

void AesNiEncipher(const RijndaelSchedule& ks, uint8_t block[16]) {
  switch (ks.rounds) {
    case 10: return EncipherBlockR<10>(ks, block);
    case 12: return EncipherBlockR<12>(ks, block);
    case 14: return EncipherBlockR<14>(ks, block);
  }
  BadRounds(ks.rounds);
}

void AesNiDecipher(const RijndaelSchedule& ks, uint8_t block[16]) {
  switch (ks.rounds) {
    case 10: return DecipherBlockR<10>(ks, block);
    case 12: return DecipherBlockR<12>(ks, block);
    case 14: return DecipherBlockR<14>(ks, block);
  }
  BadRounds(ks.rounds);
}

void AesNiEncodeBlocks(const RijndaelSchedule& ks, uint8_t chain[16], const uint8_t* source,
                       uint8_t* dest, size_t blocks) {
  switch (ks.rounds) {
    case 10: return EncodeBlocksR<10>(ks, chain, source, dest, blocks);
    case 12: return EncodeBlocksR<12>(ks, chain, source, dest, blocks);
    case 14: return EncodeBlocksR<14>(ks, chain, source, dest, blocks);
  }
  BadRounds(ks.rounds);
}

void AesNiDecodeBlocks(const RijndaelSchedule& ks, uint8_t chain[16], const uint8_t* source,
                       uint8_t* dest, size_t blocks) {
  switch (ks.rounds) {
    case 10: return DecodeBlocksR<10>(ks, chain, source, dest, blocks);
    case 12: return DecodeBlocksR<12>(ks, chain, source, dest, blocks);
    case 14: return DecodeBlocksR<14>(ks, chain, source, dest, blocks);
  }
  BadRounds(ks.rounds);
}

constexpr RijndaelKernel kAesNiKernel = {
    "aes-ni", AesNiEncipher, AesNiDecipher, AesNiEncodeBlocks, AesNiDecodeBlocks,
};

bool CpuHasAesNi() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ecx & bit_AES) != 0 && (ecx & bit_SSE4_1) != 0;
}

}  // namespace

const RijndaelKernel* AesNiRijndaelKernel() {
  static const bool available = CpuHasAesNi();
  return available ? &kAesNiKernel : nullptr;
}

#else  // not x86

const RijndaelKernel* AesNiRijndaelKernel() { return nullptr; }

#endif

}  // namespace vl
