/*
 * Turns seeds into noise, uses that noise as a key stream for coding buffers, and saves and
 * restores the generator as text. Seeds enter through Reseed; RandomInt and ProcessChunk take
 * their bytes from FillBuffer, so a descendant that overrides it changes them too. A chained
 * protection object codes each new register value and the output as well as the data. WrapState
 * and UnwrapState frame the state for descendants with larger bodies.
 */
#include "crypto/random.h"

#include <algorithm>
#include <array>
#include <utility>

#include "crypto/crc.h"
#include "crypto/secure_wipe.h"
#include "crypto/string_format.h"

namespace vl {
namespace {

constexpr size_t kNoiseSize = 2;
constexpr size_t kTrailerSize = 4;  // CRC word and flag word
constexpr uint16_t kFlagBase = 256;
constexpr uint16_t kFlagProtected = 1;
// The value shapes the output: TRandom_LFSR fills each request from its last byte backwards, so
// another chunk size would change the stream laid over longer buffers.
constexpr size_t kProcessChunk = 4096;

// TRandom's body: Size, BasicSeed, Count, register.
constexpr size_t kBaseBodySize = 16;

uint16_t StateCrc(const std::string& bytes) {
  return static_cast<uint16_t>(~CRC16(0xFFFF, bytes.data(), bytes.size()));
}

}  // namespace

TRandom::TRandom(std::string_view seed_text, int size, bool randomize,
                 std::shared_ptr<TProtection> protection)
    : TRandom(NoInit{}, seed_text, std::move(protection)) {
  Initialize(size, randomize);
}

// Makes no virtual call, since overrides of a descendant are not reachable while its base is being
// built. The descendant calls Initialize from its own constructor.
TRandom::TRandom(NoInit, std::string_view seed_text, std::shared_ptr<TProtection> protection)
    : TProtection(std::move(protection)), seed_text_(seed_text) {}

TRandom::~TRandom() {
  SecureWipe(&register_, sizeof(register_));
  SecureWipe(seed_text_);
}

void TRandom::Initialize(int size, bool randomize) {
  basic_seed_ = kBasicSeed;
  // Forces the next call to do its full work: TRandom_LFSR::SetRegisterSize returns early when the
  // size is already current.
  size_ = -1;
  SetRegisterSize(size);
  if (size > 0) {
    if (randomize) {
      Reseed(nullptr, -1);
    } else {
      Reseed(seed_text_.data(), static_cast<ptrdiff_t>(seed_text_.size()));
    }
  }
}

void TRandom::SetRegisterSize(int) { size_ = 32; }

void TRandom::Reseed(const void* data, ptrdiff_t length) {
  if (length > 0 && data != nullptr) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint8_t reg[4] = {0, 0, 0, 0};
    // Folds a seed into four bytes by addition modulo 256. For "abcde" the fifth byte joins the
    // first, 0x61 + 0x65 = 0xC6, so the register becomes 0x646362C6.
    for (ptrdiff_t i = 0; i < length; ++i) reg[i % 4] = static_cast<uint8_t>(reg[i % 4] + p[i]);
    register_ = GetLE32(reg);
  } else if (length < 0) {
    register_ = ClockSeed() + count_ + 1;
  } else {
    register_ = basic_seed_;
  }
  if (Protection()) {
    std::string reg;
    PutLE32(reg, register_);
    ProtectOutput(reg.data(), reg.size());
    register_ = GetLE32(reinterpret_cast<const uint8_t*>(reg.data()));
  }
}

void TRandom::FillBuffer(void* buffer, size_t count) {
  if (buffer == nullptr || count == 0) return;
  // ScrambleBuffer xors the old contents in, so without the zero fill the output would depend on
  // what the caller's memory held.
  std::fill_n(static_cast<uint8_t*>(buffer), count, uint8_t{0});
  register_ = ScrambleBuffer(register_, buffer, count);
  ProtectOutput(buffer, count);
  AddCount(count);
}

int32_t TRandom::RandomInt(int32_t range) {
  uint8_t bytes[4];
  FillBuffer(bytes, sizeof(bytes));
  AddCount(4);
  const auto draw = static_cast<int32_t>(GetLE32(bytes));
  if (range == 0 || draw == 0) return draw;
  // 64 bits: negating INT32_MIN and |range| + 1 must not overflow.
  int64_t value = draw;
  // One more than the magnitude, so that the bound itself can be drawn. Range 10 and a draw of -25
  // give 25 % 11 = 3; range -10 keeps the sign and gives -3.
  const int64_t modulus = (range > 0 ? int64_t{range} : -int64_t{range}) + 1;
  if (range > 0 && value < 0) value = -value;
  return static_cast<int32_t>(value % modulus);  // C++ keeps the draw's sign
}

std::string TRandom::GetStateText() {
  std::string body;
  PutLE32(body, static_cast<uint32_t>(size_));
  PutLE32(body, basic_seed_);
  PutLE32(body, count_);
  PutLE32(body, register_);
  return WrapState(std::move(body));
}

void TRandom::SetStateText(std::string_view text) {
  std::string body = UnwrapState(text, kBaseBodySize);
  const auto* p = reinterpret_cast<const uint8_t*>(body.data());
  if (GetLE32(p) != 32) RaiseInvalid();
  SetRegisterSize(32);
  basic_seed_ = GetLE32(p + 4);
  count_ = GetLE32(p + 8);
  register_ = GetLE32(p + 12);
  SecureWipe(body);
}

// Restarting from the seed text gives coding and decoding the same key stream under the same
// chain. An empty text has length 0 and so selects the basic seed.
void TRandom::BeginProcess(TPAction action) {
  TProtection::BeginProcess(action);
  if (!Performs(action)) return;
  if (action == paScramble) {
    Reseed(nullptr, -1);
  } else {
    Reseed(seed_text_.data(), static_cast<ptrdiff_t>(seed_text_.size()));
  }
}

void TRandom::EndProcess(TPAction action) {
  TProtection::EndProcess(action);
  if (!Performs(action)) return;
  if (action == paScramble) {
    Reseed(nullptr, -1);
  } else {
    Reseed(seed_text_.data(), static_cast<ptrdiff_t>(seed_text_.size()));
  }
}

void TRandom::ProcessChunk(void* buffer, size_t size, TPAction action) {
  // Coding runs the chained object first and the xor last; decoding has to undo them in the
  // opposite order, hence the mirrored call at the end.
  if (action != paDecode) TProtection::ProcessChunk(buffer, size, action);
  if (Performs(action) && buffer != nullptr) {
    auto* p = static_cast<uint8_t*>(buffer);
    std::array<uint8_t, kProcessChunk> stream;
    for (size_t done = 0; done < size; done += kProcessChunk) {
      const size_t n = std::min(kProcessChunk, size - done);
      FillBuffer(stream.data(), n);
      if (action != paCalc) XorBlocks(p + done, stream.data(), n, p + done);
    }
    SecureWipe(stream.data(), stream.size());
  }
  if (action == paDecode) TProtection::ProcessChunk(buffer, size, action);
}

// The CRC is taken before the chained object codes the stream, so decoding with a different key
// normally ends in a CRC mismatch. The flag word is appended uncoded because the loader needs it
// to decide whether to decode. A TRandom state takes 2 + 16 + 4 = 22 bytes before Base64.
std::string TRandom::WrapState(std::string body) {
  std::string stream(kNoiseSize, '\0');
  ScrambleBuffer(ClockSeed(), stream.data(), kNoiseSize);
  stream += body;
  SecureWipe(body);
  const uint16_t crc = StateCrc(stream);
  stream.push_back(static_cast<char>(crc & 0xFF));
  stream.push_back(static_cast<char>(crc >> 8));
  uint16_t flag = kFlagBase;
  if (Protection()) {
    Protection()->ProcessBuffer(stream.data(), stream.size(), paEncode);
    flag |= kFlagProtected;
  }
  stream.push_back(static_cast<char>(flag & 0xFF));
  stream.push_back(static_cast<char>(flag >> 8));
  std::string text = EncodeToFormat(stream, fmtMIME64);
  SecureWipe(stream);
  return text;
}

std::string TRandom::UnwrapState(std::string_view text, size_t body_size) {
  std::string stream = DecodeFromFormat(text, fmtMIME64);
  // Checking the exact length first keeps the reads from the end of the stream in bounds.
  if (stream.size() != kNoiseSize + body_size + kTrailerSize) RaiseInvalid();
  const auto* end = reinterpret_cast<const uint8_t*>(stream.data() + stream.size());
  const uint16_t flag = static_cast<uint16_t>(end[-2] | end[-1] << 8);
  if (flag < 256 || flag > 511) RaiseInvalid();
  stream.resize(stream.size() - 2);
  if (flag & kFlagProtected) {
    if (!Protection()) throw ERandom("Random Data are protected.");
    Protection()->ProcessBuffer(stream.data(), stream.size(), paDecode);
  }
  const auto* crc_at = reinterpret_cast<const uint8_t*>(stream.data() + stream.size() - 2);
  const uint16_t crc = static_cast<uint16_t>(crc_at[0] | crc_at[1] << 8);
  stream.resize(stream.size() - 2);
  if (StateCrc(stream) != crc) RaiseInvalid();
  std::string body = stream.substr(kNoiseSize);
  SecureWipe(stream);
  return body;
}

void TRandom::RaiseInvalid() { throw ERandom("Invalid Random Data detected."); }

// Uses action 2 even while ProcessChunk decodes: the key stream must be identical in both
// directions for the xor to cancel.
void TRandom::ProtectOutput(void* buffer, size_t size) {
  if (Protection()) Protection()->ProcessBuffer(buffer, size, paEncode);
}

void TRandom::PutLE32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

uint32_t TRandom::GetLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace vl
