/*
 * Produces bytes from a shift register whose size and feedback come from a fixed table.
 * SetRegisterSize picks the row, builds the tap table and reseeds; FillBuffer then steps the
 * register through that table. The size, last_index_ and taps_ must always belong to the same row,
 * and position_ must not pass last_index_, so state loading goes through SetRegisterSize as well.
 */
#include "crypto/random_lfsr.h"

#include <cstring>
#include <utility>

#include "crypto/secure_wipe.h"

namespace vl {
namespace {

struct Row {
  int bits;
  uint8_t tap;
};

// Sizes in ascending order. The tap bytes are this system's own choice;
// saved state texts depend on them: DO NOT CHANGE THEM.
constexpr Row kRows[] = {
    {32, 0xC5},   {40, 0x9B},   {48, 0xE1},   {56, 0xA7},   {64, 0xD3},   {72, 0xB1},
    {80, 0x8F},   {96, 0xED},   {120, 0x93},  {128, 0xC9},  {144, 0xF5},  {152, 0xAB},
    {160, 0x87},  {176, 0xDB},  {200, 0xB7},  {216, 0xE9},  {304, 0x9D},  {320, 0xC3},
    {336, 0xF1},  {352, 0xA5},  {400, 0x8B},  {408, 0xD7},  {440, 0xBD},  {480, 0xE3},
    {488, 0x95},  {504, 0xCF},  {536, 0xB9},  {672, 0xF9},  {712, 0x99},  {728, 0xC7},
    {824, 0xAD},  {1128, 0xE5}, {1232, 0x97}, {2032, 0xDF}};
static_assert(std::size(kRows) == 34);

// Stops the build if an edited row breaks what the code relies on: RowFor needs ascending sizes,
// the byte indexing needs whole bytes, and register_ holds at most 256.
constexpr bool RowsAreSound() {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    if ((kRows[i].tap & 0x80) == 0 || kRows[i].bits % 8 != 0) return false;
    if (i > 0 && kRows[i - 1].bits >= kRows[i].bits) return false;
  }
  return kRows[std::size(kRows) - 1].bits / 8 <= 256;
}
static_assert(RowsAreSound());

// Keeps the last row that fits: 100 gives the 96-bit row, 5000 the 2032-bit one, and 20 the
// 128-bit one.
const Row& RowFor(int bits) {
  if (bits < 32) bits = 128;
  const Row* chosen = &kRows[0];
  for (const Row& row : kRows) {
    if (row.bits <= bits) chosen = &row;
  }
  return *chosen;
}

uint8_t Reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r << 1 | (b >> i & 1));
  return r;
}

}  // namespace

TRandom_LFSR::TRandom_LFSR(std::string_view seed_text, int size, bool randomize,
                           std::shared_ptr<TProtection> protection)
    : TRandom(NoInit{}, seed_text, std::move(protection)) {
  Initialize(size, randomize);
}

TRandom_LFSR::~TRandom_LFSR() { SecureWipe(register_, sizeof(register_)); }

bool TRandom_LFSR::IsRegisterSize(int bits) {
  for (const Row& row : kRows) {
    if (row.bits == bits) return true;
  }
  return false;
}

void TRandom_LFSR::SetRegisterSize(int bits) {
  if (bits < 1) bits = 128;
  // Compares the request, not the row it resolves to. At size 96 a request for 96 leaves the state
  // alone, while one for 100 selects the same row but reseeds.
  if (bits == size_) return;
  const Row& row = RowFor(bits);
  size_ = row.bits;
  last_index_ = static_cast<uint32_t>(row.bits / 8 - 1);
  const uint8_t r = Reversed(row.tap);
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t product = 0;
    for (int k = 0; k < 8; ++k) {
      // Adds shifted copies without carry. Tap 0xC5 reverses to 0xA3, so entry 3 is 0xA3 xor 0x146
      // = 0x1E5: a step stores 0xE5 and xors 0x01 into the preceding byte.
      if (i >> k & 1) product ^= static_cast<uint16_t>(r << k);
    }
    taps_[i] = product;
  }
  // Also returns position_ to 0, as the old position could lie beyond a smaller register.
  Reseed(nullptr, 0);
}

void TRandom_LFSR::Reseed(const void* data, ptrdiff_t length) {
  position_ = 0;
  if (length > 0 && data != nullptr) {
    std::memset(register_, 0, sizeof(register_));
    const auto* p = static_cast<const uint8_t*>(data);
    // Needs a size set beforehand: the initial -1 would give 0 here and a division by zero below.
    const size_t used = static_cast<size_t>(size_ / 8);
    for (ptrdiff_t i = 0; i < length; ++i) {
      uint8_t& slot = register_[static_cast<size_t>(i) % used];
      slot = static_cast<uint8_t>(slot + p[i]);
    }
  } else if (length < 0) {
    // The register is not cleared first, so the clock noise is mixed into the state already there.
    ScrambleBuffer(ClockSeed() + count_ + 1, register_, sizeof(register_));
  } else {
    std::memset(register_, 0, sizeof(register_));
  }
  ScrambleBuffer(basic_seed_, register_, sizeof(register_));
  ProtectOutput(register_, sizeof(register_));
}

void TRandom_LFSR::FillBuffer(void* buffer, size_t count) {
  if (buffer == nullptr || count == 0) return;
  auto* out = static_cast<uint8_t*>(buffer);
  // Because of the backward fill, two 4-byte requests give the steps 4 3 2 1 8 7 6 5, where one
  // 8-byte request gives 8 down to 1.
  for (size_t i = count; i-- > 0;) {
    const uint8_t value = register_[position_];
    const uint16_t w = taps_[value];
    register_[position_] = static_cast<uint8_t>(w);
    const uint32_t before = position_ == 0 ? last_index_ : position_ - 1;
    register_[before] ^= static_cast<uint8_t>(w >> 8);
    position_ = position_ == last_index_ ? 0 : position_ + 1;
    out[i] = value;
  }
  ProtectOutput(buffer, count);
  AddCount(count);
}

std::string TRandom_LFSR::GetStateText() {
  std::string body;
  PutLE32(body, static_cast<uint32_t>(size_));
  body.append(reinterpret_cast<const char*>(register_), sizeof(register_));
  PutLE32(body, basic_seed_);
  PutLE32(body, count_);
  PutLE32(body, position_);
  PutLE32(body, last_index_);
  static_assert(4 + kRegisterBytes + 16 == kStateBodySize);
  return WrapState(std::move(body));
}

void TRandom_LFSR::SetStateText(std::string_view text) {
  std::string body = UnwrapState(text, kStateBodySize);
  const auto* p = reinterpret_cast<const uint8_t*>(body.data());
  const uint32_t bits = GetLE32(p);
  const uint32_t position = GetLE32(p + 268);
  const uint32_t last_index = GetLE32(p + 272);
  // A text from another build or a damaged one must not index outside the
  // register or leave Size and LastIndex apart.
  if (bits > 2032 || !IsRegisterSize(static_cast<int>(bits)) || last_index != bits / 8 - 1 ||
      position > last_index) {
    SecureWipe(body);
    RaiseInvalid();
  }
  // Must come before the fields are restored: a change of size reseeds, which would overwrite the
  // loaded register and position.
  SetRegisterSize(static_cast<int>(bits));
  std::memcpy(register_, p + 4, kRegisterBytes);
  basic_seed_ = GetLE32(p + 260);
  count_ = GetLE32(p + 264);
  position_ = position;
  last_index_ = last_index;
  SecureWipe(body);
}

}  // namespace vl
