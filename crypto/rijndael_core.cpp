/*
 * Expands a key of up to 32 bytes into the round keys for both directions, and provides the
 * table-driven block functions that use them. The S-boxes and round tables are derived from field
 * arithmetic at compile time; key expansion and the portable kernel both read them.
 * ExpandRijndaelKey has to fill a schedule before a kernel gets it, because the block functions
 * take their round count and keys from it unchecked. The chained functions call the block
 * functions once per block and carry the chain value from one call to the next.
 * SelectedRijndaelKernel decides between this kernel and the AES-instruction one.
 */
#include "crypto/rijndael_core.h"

#include <string.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/exception.h"

namespace vl {
namespace {

// ---- Field arithmetic and tables, all computed at compile time ----------

constexpr uint8_t XTime(uint8_t b) {
  // Doubling in the field: a bit shifted out at the top is folded back as 0x1b, and the cast drops
  // bit 8. So 0x57 gives 0xae, and 0xae gives 0x15c ^ 0x1b, cut to 0x47.
  return static_cast<uint8_t>((b << 1) ^ ((b & 0x80) ? 0x1b : 0x00));
}

// Shift-and-add multiplication: a is doubled for each bit of b and added by xor where the bit is
// set. GfMul(0x57, 3) is 0x57 ^ 0xae = 0xf9.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return product;
}

constexpr uint8_t Rotl8(uint8_t b, int n) {
  return static_cast<uint8_t>((b << n) | (b >> (8 - n)));
}

struct SBoxes {
  std::array<uint8_t, 256> forward{};
  std::array<uint8_t, 256> inverse{};
};

constexpr SBoxes MakeSBoxes() {
  SBoxes boxes;
  for (int x = 0; x < 256; ++x) {
    // Multiplicative inverse as x^254 (0 maps to 0), by square-and-multiply
    // so that every compiler's constant-evaluation budget suffices, then the
    // affine step.
    uint8_t inv = 1;
    uint8_t power = static_cast<uint8_t>(x);
    // 254 is binary 11111110, so the first pass only squares and the later ones multiply in x^2,
    // x^4 up to x^128.
    for (unsigned e = 254; e != 0; e >>= 1) {
      if (e & 1) inv = GfMul(inv, power);
      power = GfMul(power, power);
    }
    uint8_t s = static_cast<uint8_t>(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^
                                     Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
    // One pass fills both directions. For x = 1 the inverse is 1 and s = 0x1f ^ 0x63 = 0x7c, so
    // forward[0x01] = 0x7c and inverse[0x7c] = 0x01.
    boxes.forward[x] = s;
    boxes.inverse[s] = static_cast<uint8_t>(x);
  }
  return boxes;
}

constexpr SBoxes kSBoxes = MakeSBoxes();
constexpr const std::array<uint8_t, 256>& kSBox = kSBoxes.forward;
constexpr const std::array<uint8_t, 256>& kInvSBox = kSBoxes.inverse;

// n must be 1 to 31: for 0 the right shift would be by 32, which is undefined for a 32-bit word.
constexpr uint32_t Rotl32(uint32_t w, int n) { return (w << n) | (w >> (32 - n)); }

// A state column is the little-endian word of its four bytes (row 0 in the
// low byte). Table t of a direction holds, for an input byte in row t, the
// column that SubBytes and MixColumns (or their inverses) make of it.
struct RoundTables {
  std::array<std::array<uint32_t, 256>, 4> enc{};
  std::array<std::array<uint32_t, 256>, 4> dec{};
};

constexpr RoundTables MakeRoundTables() {
  RoundTables t;
  for (int x = 0; x < 256; ++x) {
    uint8_t s = kSBox[x];
    // For x = 0, s is 0x63, its double 0xc6 and its triple 0xa5, so e = 0xa56363c6.
    uint32_t e = uint32_t{GfMul(s, 2)} | uint32_t{s} << 8 | uint32_t{s} << 16 |
                 uint32_t{GfMul(s, 3)} << 24;
    uint8_t i = kInvSBox[x];
    uint32_t d = uint32_t{GfMul(i, 14)} | uint32_t{GfMul(i, 9)} << 8 |
                 uint32_t{GfMul(i, 13)} << 16 | uint32_t{GfMul(i, 11)} << 24;
    for (int row = 0; row < 4; ++row) {
      // The other rows hold the same column moved down by a byte per row: enc[1][0] is 0x6363c6a5.
      // Row 0 bypasses Rotl32, whose shift by 32 would not even compile in a constant expression.
      t.enc[row][x] = row == 0 ? e : Rotl32(e, 8 * row);
      t.dec[row][x] = row == 0 ? d : Rotl32(d, 8 * row);
    }
  }
  return t;
}

constexpr RoundTables kTables = MakeRoundTables();

static_assert(kSBox[0x00] == 0x63 && kSBox[0x53] == 0xed && kInvSBox[0x63] == 0x00);

// Assembles the word byte by byte, so the result depends on neither the host's byte order nor the
// alignment of p.
inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

inline void StoreLe32(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
  p[2] = static_cast<uint8_t>(w >> 16);
  p[3] = static_cast<uint8_t>(w >> 24);
}

// Works index by index, so dest may be the same buffer as a or b; the chain updates below rely on
// that.
inline void Xor16(uint8_t* dest, const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 16; ++i) dest[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

// ---- Key expansion -------------------------------------------------------

using Word = std::array<uint8_t, 4>;

Word SubWord(Word w) {
  for (uint8_t& b : w) b = kSBox[b];
  return w;
}

Word RotWord(Word w) { return Word{w[1], w[2], w[3], w[0]}; }

Word XorWord(const Word& a, const Word& b) {
  return Word{static_cast<uint8_t>(a[0] ^ b[0]), static_cast<uint8_t>(a[1] ^ b[1]),
              static_cast<uint8_t>(a[2] ^ b[2]), static_cast<uint8_t>(a[3] ^ b[3])};
}

// InvMixColumns of a round key. The deciphering tables fold InvSubBytes
// into InvMixColumns, so feeding them S-box outputs cancels the former.
void InvMixColumns(uint8_t block[16]) {
  const auto& T = kTables.dec;
  for (int c = 0; c < 4; ++c) {
    uint8_t* col = block + 4 * c;
    StoreLe32(col, T[0][kSBox[col[0]]] ^ T[1][kSBox[col[1]]] ^ T[2][kSBox[col[2]]] ^
                       T[3][kSBox[col[3]]]);
  }
}

// ---- Portable kernel ------------------------------------------------------

void PortableEncipher(const RijndaelSchedule& ks, uint8_t block[16]) {
  const auto& T = kTables.enc;
  const uint8_t* rk = ks.enc[0];
  uint32_t s0 = LoadLe32(block) ^ LoadLe32(rk);
  uint32_t s1 = LoadLe32(block + 4) ^ LoadLe32(rk + 4);
  uint32_t s2 = LoadLe32(block + 8) ^ LoadLe32(rk + 8);
  uint32_t s3 = LoadLe32(block + 12) ^ LoadLe32(rk + 12);
  // ShiftRows: row r of output column c comes from input column c + r.
  for (int r = 1; r < ks.rounds; ++r) {
    rk = ks.enc[r];
    uint32_t t0 = T[0][s0 & 0xff] ^ T[1][(s1 >> 8) & 0xff] ^ T[2][(s2 >> 16) & 0xff] ^
                  T[3][s3 >> 24] ^ LoadLe32(rk);
    uint32_t t1 = T[0][s1 & 0xff] ^ T[1][(s2 >> 8) & 0xff] ^ T[2][(s3 >> 16) & 0xff] ^
                  T[3][s0 >> 24] ^ LoadLe32(rk + 4);
    uint32_t t2 = T[0][s2 & 0xff] ^ T[1][(s3 >> 8) & 0xff] ^ T[2][(s0 >> 16) & 0xff] ^
                  T[3][s1 >> 24] ^ LoadLe32(rk + 8);
    uint32_t t3 = T[0][s3 & 0xff] ^ T[1][(s0 >> 8) & 0xff] ^ T[2][(s1 >> 16) & 0xff] ^
                  T[3][s2 >> 24] ^ LoadLe32(rk + 12);
    // The old columns are replaced only after all four new ones exist, since each new column reads
    // from all four old ones.
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  // The last round has no MixColumns, so it uses the plain S-box instead of the tables. The & 3
  // wraps the column number: output column 3 takes its row 1 from column 0.
  rk = ks.enc[ks.rounds];
  const uint32_t s[4] = {s0, s1, s2, s3};
  for (int c = 0; c < 4; ++c) {
    uint32_t w = uint32_t{kSBox[s[c] & 0xff]} |
                 uint32_t{kSBox[(s[(c + 1) & 3] >> 8) & 0xff]} << 8 |
                 uint32_t{kSBox[(s[(c + 2) & 3] >> 16) & 0xff]} << 16 |
                 uint32_t{kSBox[s[(c + 3) & 3] >> 24]} << 24;
    StoreLe32(block + 4 * c, w ^ LoadLe32(rk + 4 * c));
  }
}

// Has the same shape as PortableEncipher, with the rows shifted the other way. Its tables apply
// InvMixColumns before the key is xored in, so it needs the transformed keys in ks.dec; ks.enc in
// reverse order would give wrong plaintext.
void PortableDecipher(const RijndaelSchedule& ks, uint8_t block[16]) {
  const auto& T = kTables.dec;
  const uint8_t* rk = ks.dec[0];
  uint32_t s0 = LoadLe32(block) ^ LoadLe32(rk);
  uint32_t s1 = LoadLe32(block + 4) ^ LoadLe32(rk + 4);
  uint32_t s2 = LoadLe32(block + 8) ^ LoadLe32(rk + 8);
  uint32_t s3 = LoadLe32(block + 12) ^ LoadLe32(rk + 12);
  // InvShiftRows: row r of output column c comes from input column c - r.
  for (int r = 1; r < ks.rounds; ++r) {
    rk = ks.dec[r];
    uint32_t t0 = T[0][s0 & 0xff] ^ T[1][(s3 >> 8) & 0xff] ^ T[2][(s2 >> 16) & 0xff] ^
                  T[3][s1 >> 24] ^ LoadLe32(rk);
    uint32_t t1 = T[0][s1 & 0xff] ^ T[1][(s0 >> 8) & 0xff] ^ T[2][(s3 >> 16) & 0xff] ^
                  T[3][s2 >> 24] ^ LoadLe32(rk + 4);
    uint32_t t2 = T[0][s2 & 0xff] ^ T[1][(s1 >> 8) & 0xff] ^ T[2][(s0 >> 16) & 0xff] ^
                  T[3][s3 >> 24] ^ LoadLe32(rk + 8);
    uint32_t t3 = T[0][s3 & 0xff] ^ T[1][(s2 >> 8) & 0xff] ^ T[2][(s1 >> 16) & 0xff] ^
                  T[3][s0 >> 24] ^ LoadLe32(rk + 12);
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk = ks.dec[ks.rounds];
  const uint32_t s[4] = {s0, s1, s2, s3};
  for (int c = 0; c < 4; ++c) {
    uint32_t w = uint32_t{kInvSBox[s[c] & 0xff]} |
                 uint32_t{kInvSBox[(s[(c + 3) & 3] >> 8) & 0xff]} << 8 |
                 uint32_t{kInvSBox[(s[(c + 2) & 3] >> 16) & 0xff]} << 16 |
                 uint32_t{kInvSBox[s[(c + 1) & 3] >> 24]} << 24;
    StoreLe32(block + 4 * c, w ^ LoadLe32(rk + 4 * c));
  }
}

void PortableEncodeBlocks(const RijndaelSchedule& ks, uint8_t chain[16],
                          const uint8_t* source, uint8_t* dest, size_t blocks) {
  uint8_t x[16];
  for (size_t i = 0; i < blocks; ++i, source += 16, dest += 16) {
    Xor16(x, source, chain);
    PortableEncipher(ks, x);
    // The chain is updated from x, the ciphertext, and not from source, which may already be the
    // overwritten buffer when enciphering in place.
    Xor16(chain, chain, x);
    std::memcpy(dest, x, 16);
  }
  explicit_bzero(x, sizeof x);
}

void PortableDecodeBlocks(const RijndaelSchedule& ks, uint8_t chain[16],
                          const uint8_t* source, uint8_t* dest, size_t blocks) {
  uint8_t c[16];
  uint8_t x[16];
  for (size_t i = 0; i < blocks; ++i, source += 16, dest += 16) {
    // Keeps the ciphertext, because when deciphering in place the store to dest destroys it before
    // the chain update needs it.
    std::memcpy(c, source, 16);
    std::memcpy(x, c, 16);
    PortableDecipher(ks, x);
    Xor16(dest, x, chain);
    Xor16(chain, chain, c);
  }
  explicit_bzero(x, sizeof x);
  explicit_bzero(c, sizeof c);
}

// The order must follow the fields of RijndaelKernel. Functions of a pair share a signature, so
// swapping encipher and decipher would still compile.
constexpr RijndaelKernel kPortableKernel = {
    "portable",          PortableEncipher,     PortableDecipher,
    PortableEncodeBlocks, PortableDecodeBlocks,
};

}  // namespace

void ExpandRijndaelKey(const void* key, int key_size, RijndaelSchedule& schedule) {
  if (key_size < 0 || key_size > kRijndaelMaxKeySize || (key == nullptr && key_size > 0))
    throw EInternalError("Rijndael key of " + std::to_string(key_size) +
                         " bytes is outside 0..32 or missing");

  uint8_t padded[kRijndaelMaxKeySize] = {};
  // A null key is accepted with size 0, and memcpy must not be given a null pointer.
  if (key_size > 0) std::memcpy(padded, key, static_cast<size_t>(key_size));

  // Key words, rounds and schedule words go together as 4/10/44, 6/12/52 or 8/14/60. A 17-byte key
  // is padded to 24 bytes and gets 12 rounds.
  const int nk = key_size <= 16 ? 4 : key_size <= 24 ? 6 : 8;
  const int rounds = nk + 6;
  const int total = 4 * (rounds + 1);

  Word w[4 * (kRijndaelMaxRounds + 1)];
  Word tk[8];
  for (int i = 0; i < nk; ++i) {
    std::memcpy(tk[i].data(), padded + 4 * i, 4);
    w[i] = tk[i];
  }
  uint8_t rcon = 0x01;
  int have = nk;
  // tk holds the latest nk words, and each pass turns them into the next nk. Four-word keys need
  // the most passes, ten, with rcon running 0x01 to 0x80, then 0x1b and 0x36.
  while (have < total) {
    tk[0] = XorWord(XorWord(tk[0], SubWord(RotWord(tk[nk - 1]))), Word{rcon, 0, 0, 0});
    rcon = XTime(rcon);
    if (nk == 8) {
      // This cipher's 256-bit expansion: the running xor goes through all
      // seven words before the SubWord step at word 4, and again after it.
      for (int k = 1; k < 8; ++k) tk[k] = XorWord(tk[k], tk[k - 1]);
      // tk[3] is already the new word here, and tk[4] already contains the running xor. Merging
      // the two loops around this step would change the round keys, and existing data would no
      // longer decipher.
      tk[4] = XorWord(tk[4], SubWord(tk[3]));
      for (int k = 5; k < 8; ++k) tk[k] = XorWord(tk[k], tk[k - 1]);
    } else {
      for (int k = 1; k < nk; ++k) tk[k] = XorWord(tk[k], tk[k - 1]);
    }
    // The last pass may yield more than is needed: with nk = 6 it starts at word 48 and only four
    // of its six words are taken.
    for (int k = 0; k < nk && have < total; ++k) w[have++] = tk[k];
  }

  std::memset(&schedule, 0, sizeof schedule);
  schedule.rounds = rounds;
  for (int r = 0; r <= rounds; ++r)
    for (int c = 0; c < 4; ++c) std::memcpy(schedule.enc[r] + 4 * c, w[4 * r + c].data(), 4);
  // The deciphering keys are the enciphering keys in reverse. The two outer ones stay
  // untransformed: the first is xored in before any table lookup, the last after a round without
  // InvMixColumns.
  std::memcpy(schedule.dec[0], schedule.enc[rounds], 16);
  for (int r = 1; r < rounds; ++r) {
    std::memcpy(schedule.dec[r], schedule.enc[rounds - r], 16);
    InvMixColumns(schedule.dec[r]);
  }
  std::memcpy(schedule.dec[rounds], schedule.enc[0], 16);

  // All three buffers hold key material; explicit_bzero is used because a plain memset before
  // return could be dropped as a dead store.
  explicit_bzero(padded, sizeof padded);
  explicit_bzero(w, sizeof w);
  explicit_bzero(tk, sizeof tk);
}

const RijndaelKernel& PortableRijndaelKernel() { return kPortableKernel; }

const RijndaelKernel& SelectedRijndaelKernel() {
  // A function-local static is initialised once, even with concurrent first callers. Both
  // candidates are constants with static lifetime, so the reference stays valid.
  static const RijndaelKernel& selected =
      AesNiRijndaelKernel() != nullptr ? *AesNiRijndaelKernel() : kPortableKernel;
  return selected;
}

}  // namespace vl
