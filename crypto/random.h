// TRandom: the base random generator, a 32-bit register stepped by the
// XOR-LCG step of ScrambleBuffer; TRandom_LFSR (crypto/random_lfsr.h) is
// the byte-wise shift register the system uses. Neither protects anything
// any longer: master keys come from the operating system (FillRandomKey).
//
// As a protection object the generator is a stream coder: BeginProcess and
// EndProcess reseed (from the clock for action 4, else from the seed text);
// ProcessChunk xors the data with generator output (action 3 only advances
// the generator). The chained protection runs before that step, and after
// it for action 1.
//
// State text: the generator's state as Base64 text of this stream
// (little-endian):
//   2 bytes   clock-seeded noise
//   body      the class's fields (TRandom: Size, BasicSeed, Count, register,
//             4 bytes each; TRandom_LFSR: see its header)
//   2 bytes   16-bit complement of CRC16 (started from 0xFFFF) of all above
//   2 bytes   flag word: 256, plus 1 when a protection object coded all the
//             bytes above with action 2
// Loading checks length, flag, CRC and every field before it changes
// anything, and raises ERandom otherwise.
//
// Ownership: a generator is owned by its creator; the chained protection is
// shared (see crypto/protection.h).
// Thread use: one thread at a time per object.
//
// Construction: each concrete class's constructor runs the whole creation
// sequence (register size, then the first reseed) with its own overrides;
// a descendant uses the protected NoInit constructor of its base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/protection.h"
#include "platform/exception.h"

namespace vl {

class ERandom : public Exception {
 public:
  using Exception::Exception;
};

class TRandom : public TProtection {
 public:
  // The basic seed every generator starts from. Changing it changes every
  // generator's output and invalidates saved state texts.
  static constexpr uint32_t kBasicSeed = 0x2F8E51C3u;

  // Sets the register size from `size`; then, when `size` > 0, reseeds from
  // the clock (`randomize`) or from the bytes of `seed_text`.
  explicit TRandom(std::string_view seed_text = {}, int size = 0, bool randomize = false,
                   std::shared_ptr<TProtection> protection = nullptr);
  ~TRandom() override;

  // Base: always 32 bits.
  virtual void SetRegisterSize(int bits);
  virtual std::string GetStateText();
  // Raises ERandom "Invalid Random Data detected." or "Random Data are
  // protected."; the generator is unchanged then.
  virtual void SetStateText(std::string_view text);
  // length > 0 with data: seed from the bytes; length < 0: mix in the clock;
  // length 0 (or no data): back to the basic seed.
  virtual void Reseed(const void* data, ptrdiff_t length);
  // `count` bytes of output; the chained protection then codes them with
  // action 2.
  virtual void FillBuffer(void* buffer, size_t count);
  // Range 0 (or a zero draw): the raw 32-bit draw. Range > 0: 0..Range.
  // Range < 0: -|Range|..|Range|, with the sign of the draw.
  virtual int32_t RandomInt(int32_t range);

  int RegisterSize() const { return size_; }
  uint32_t BasicSeed() const { return basic_seed_; }
  uint32_t Count() const { return count_; }
  const std::string& SeedText() const { return seed_text_; }

  void BeginProcess(TPAction action) override;
  void EndProcess(TPAction action) override;
  void ProcessChunk(void* buffer, size_t size, TPAction action) override;

 protected:
  struct NoInit {};
  // Sets the fields only; the caller finishes with Initialize.
  TRandom(NoInit, std::string_view seed_text, std::shared_ptr<TProtection> protection);
  // The tail of creation: SetRegisterSize(size), then the first reseed.
  void Initialize(int size, bool randomize);

  // Frames a state body as described above and returns the text.
  std::string WrapState(std::string body);
  // Checks a state text and returns its body, which must be `body_size`
  // bytes; raises ERandom otherwise.
  std::string UnwrapState(std::string_view text, size_t body_size);
  [[noreturn]] static void RaiseInvalid();

  // Little-endian fields of the state bodies.
  static void PutLE32(std::string& out, uint32_t value);
  static uint32_t GetLE32(const uint8_t* p);

  void AddCount(uint64_t n) { count_ = static_cast<uint32_t>(count_ + n); }
  // Lets the chained protection, if any, code `size` bytes with action 2.
  void ProtectOutput(void* buffer, size_t size);

  int size_ = -1;  // register bits; -1 before the first SetRegisterSize
  uint32_t basic_seed_ = kBasicSeed;
  uint32_t count_ = 0;  // bytes produced, modulo 2^32

 private:
  uint32_t register_ = 0;
  std::string seed_text_;
};

}  // namespace vl
