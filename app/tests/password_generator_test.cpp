// The password generator: the shape of its passwords, the bounds of its
// requests, and the spread of what it draws.
#include <algorithm>
#include <array>
#include <climits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/password_generator.h"

namespace vl {
namespace {

int DigitCount(const std::string& password) {
  return static_cast<int>(std::count_if(password.begin(), password.end(),
                                        [](char c) { return c >= '0' && c <= '9'; }));
}

// Length characters; `digits` digits; the rest letters of the alphabet, no
// letter twice.
void ExpectShape(const std::string& password, int length, int digits) {
  ASSERT_EQ(static_cast<int>(password.size()), length) << password;
  EXPECT_EQ(DigitCount(password), digits) << password;
  std::set<char> letters;
  for (char c : password) {
    if (c >= '0' && c <= '9') continue;
    EXPECT_NE(std::string(kPasswordLetters).find(c), std::string::npos) << password;
    EXPECT_TRUE(letters.insert(c).second) << "letter twice in " << password;
  }
}

TEST(PasswordGenerator, MakesTheRequestedShape) {
  struct Case {
    int length, digits, expected_digits;
  };
  const Case cases[] = {
      {8, 3, 3}, {3, 0, 0}, {30, 30, 30}, {8, 9, 0},  // more digits than length: letters only
      {52, 0, 0}, {52, 51, 51}, {1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + "/" + std::to_string(c.digits));
    for (int run = 0; run < 50; ++run)
      ExpectShape(GenerateRandomPassword(c.length, c.digits), c.length, c.expected_digits);
  }
}

TEST(PasswordGenerator, RefusesWhatItCouldNotFinish) {
  // Distinct letters run out above 52; a negative digit count never ends.
  for (auto [length, digits] : {std::pair{53, 0}, {0, 0}, {-1, 0}, {8, -1}, {INT_MAX, 3}})
    EXPECT_THROW(GenerateRandomPassword(length, digits), EPasswordRequest) << length << "/" << digits;
}

TEST(PasswordGenerator, ResolvesRequestsIntoBounds) {
  struct Case {
    int length, digits, max_length, want_length, want_digits;
  };
  const Case cases[] = {
      {0, 0, 30, 8, 3},           // an unset length takes the defaults
      {0, 5, 30, 8, 5},           // only an unset digit count takes its default
      {8, 0, 30, 8, 0},           // no digits is a choice
      {2, 1, 30, 3, 1},           // below the shortest
      {-7, -2, 30, 3, 0},
      {40, 3, 30, 30, 3},         // longer than the Password field
      {8, 31, 30, 8, 30},         // more digits than length stays possible
      {INT_MAX, INT_MIN, 30, 30, 0},
      {60, 3, 100, 52, 3},        // a wide field is still bounded by the letters
      {8, 3, 1, 3, 3},            // a field narrower than the shortest password
  };
  for (const Case& c : cases) {
    const TPasswordRequest r = ResolvePasswordRequest(c.length, c.digits, c.max_length);
    EXPECT_EQ(r.length, c.want_length) << c.length << "/" << c.digits << "/" << c.max_length;
    EXPECT_EQ(r.digits, c.want_digits) << c.length << "/" << c.digits << "/" << c.max_length;
    EXPECT_NO_THROW(GenerateRandomPassword(r.length, r.digits));
  }
  EXPECT_EQ(MaxPasswordLength(30), 30);
  EXPECT_EQ(MaxPasswordLength(200), 52);
}

// Pearson's statistic of observed counts against equal expected counts.
template <size_t N>
double ChiSquare(const std::array<long, N>& counts) {
  long total = 0;
  for (long n : counts) total += n;
  const double expected = static_cast<double>(total) / N;
  double chi = 0;
  for (long n : counts) chi += (n - expected) * (n - expected) / expected;
  return chi;
}

TEST(PasswordGenerator, DrawsLettersDigitsAndPlacesUniformly) {
  constexpr int kPasswords = 100000;
  std::array<long, 52> letters{};
  std::array<long, 10> digits{};
  std::array<long, 8> digit_places{};
  for (int i = 0; i < kPasswords; ++i) {
    const std::string password = GenerateRandomPassword(8, 3);
    for (size_t p = 0; p < password.size(); ++p) {
      const char c = password[p];
      if (c >= '0' && c <= '9') {
        ++digits[c - '0'];
        ++digit_places[p];
      } else {
        ++letters[std::string(kPasswordLetters).find(c)];
      }
    }
  }
  // Bounds at a false-alarm rate of about one in a million: 51, 9 and 7
  // degrees of freedom. A generator that favours the low letters, never
  // puts a digit first or skips a digit value lies far above them.
  EXPECT_LT(ChiSquare(letters), 118.0);
  EXPECT_LT(ChiSquare(digits), 47.0);
  EXPECT_LT(ChiSquare(digit_places), 43.0);
}

TEST(PasswordGenerator, PasswordsMadeTogetherDiffer) {
  // A clock-seeded generator repeats itself within one tick.
  std::set<std::string> made;
  for (int i = 0; i < 1000; ++i) made.insert(GenerateRandomPassword(12, 3));
  EXPECT_EQ(made.size(), 1000u);
}

}  // namespace
}  // namespace vl
