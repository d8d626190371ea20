// Generated passwords: letters and digits drawn from the operating system's
// random source.
//
// Shape of a password of Length characters with Digits digits: Length
// distinct letters of a-z and A-Z (case-sensitive, so 'a' and 'A' may both
// occur), of which Digits, at distinct random positions, are then replaced
// by a digit 0-9 (a digit value may repeat). When Digits exceeds Length no
// digit is placed: the password is letters only.
//
// Bounds: a password is at most as long as the Password field holds and
// never longer than the 52 distinct letters allow. The request is settled
// by ResolvePasswordRequest before anything is drawn, so the generator
// always ends.
//
// Thread use: any thread; SystemRandom() keeps no state of its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/exception.h"

namespace vl {

// A length or digit count the generator cannot serve.
class EPasswordRequest : public Exception {
 public:
  using Exception::Exception;
};

// The shortest password the generator makes, and the letters it draws.
inline constexpr int kMinPasswordLength = 3;
inline constexpr char kPasswordLetters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr int kPasswordLetterCount = 52;
// The length and digits used when the length is 0 (a missing or unreadable
// setting).
inline constexpr int kDefaultPasswordLength = 8;
inline constexpr int kDefaultPasswordDigits = 3;

// A source of uniform draws.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A value in [0, bound), every value equally likely; bound >= 1.
  virtual uint32_t Below(uint32_t bound) = 0;
};

// The operating system's random source (QRandomGenerator::system()), drawn
// without modulo bias.
RandomSource& SystemRandom();

// The longest password for a Password field of field_size bytes.
int MaxPasswordLength(int field_size);

struct TPasswordRequest {
  int length = kDefaultPasswordLength;
  int digits = kDefaultPasswordDigits;
};

// The request the generator is given for the values of the length and
// digits spin edits (or the settings): a length of 0 becomes 8, and then a
// digit count of 0 becomes 3; the length is clamped to
// [kMinPasswordLength, max_length] and the digits to [0, max_length].
TPasswordRequest ResolvePasswordRequest(int length, int digits, int max_length);

// A password of the shape above. length must lie in [1, 52] and digits be
// at least 0 (ResolvePasswordRequest gives such values); other values raise
// EPasswordRequest instead of looping.
std::string GenerateRandomPassword(int length, int digits, RandomSource& random = SystemRandom());

}  // namespace vl
