/*
 * Settles a requested length and digit count into usable values, then builds a password by drawing
 * distinct letters and overwriting some of them with digits. Draws go through a RandomSource, so a
 * caller can supply its own in place of the system one.
 */
#include "app/password_generator.h"

#include <algorithm>
#include <vector>

#include <QRandomGenerator>

namespace vl {
namespace {

class SystemRandomSource : public RandomSource {
 public:
  // Rejection sampling: the values below 2^32 mod bound would make the low
  // results more likely than the others, so they are drawn again.
  uint32_t Below(uint32_t bound) override {
    // Unsigned negation gives 2^32 - bound, which has the same remainder as 2^32 without 64-bit
    // arithmetic: for bound 10 it is 6, so draws of 0 to 5 are repeated.
    const uint32_t reject_below = static_cast<uint32_t>(-bound) % bound;
    uint32_t value;
    do {
      value = QRandomGenerator::system()->generate();
    } while (value < reject_below);
    return value % bound;
  }
};

}  // namespace

RandomSource& SystemRandom() {
  static SystemRandomSource source;
  return source;
}

int MaxPasswordLength(int field_size) {
  return std::clamp(field_size, kMinPasswordLength, kPasswordLetterCount);
}

TPasswordRequest ResolvePasswordRequest(int length, int digits, int max_length) {
  TPasswordRequest request{length, digits};
  if (request.length == 0) {
    request.length = kDefaultPasswordLength;
    if (request.digits == 0) request.digits = kDefaultPasswordDigits;
  }
  // std::clamp needs a lower bound no greater than the upper one, so max_length is brought to at
  // least 3 before it serves as a bound.
  max_length = std::clamp(max_length, kMinPasswordLength, kPasswordLetterCount);
  request.length = std::clamp(request.length, kMinPasswordLength, max_length);
  // Limited by max_length, not by the settled length: length 5 with 10 digits under a maximum of
  // 20 stays as it is and yields letters only.
  request.digits = std::clamp(request.digits, 0, max_length);
  return request;
}

std::string GenerateRandomPassword(int length, int digits, RandomSource& random) {
  // Beyond 52 the letter loop would run out of unused letters and never end.
  if (length < 1 || length > kPasswordLetterCount || digits < 0)
    throw EPasswordRequest("A password of " + std::to_string(length) + " characters with " +
                           std::to_string(digits) + " digits cannot be generated.");
  std::string password;
  password.reserve(static_cast<size_t>(length));
  while (static_cast<int>(password.size()) < length) {
    const char letter = kPasswordLetters[random.Below(kPasswordLetterCount)];
    if (password.find(letter) == std::string::npos) password += letter;
  }
  if (digits > 0 && digits <= length) {
    std::vector<bool> used(static_cast<size_t>(length), false);
    for (int placed = 0; placed < digits;) {
      const uint32_t position = random.Below(static_cast<uint32_t>(length));
      // A taken position is drawn again without being counted, so exactly the requested number of
      // letters is replaced.
      if (used[position]) continue;
      used[position] = true;
      password[position] = static_cast<char>('0' + random.Below(10));
      ++placed;
    }
  }
  return password;
}

}  // namespace vl
