// The Accounts workload that the comparison programs run against this
// engine and against SQLite / SQLCipher: realistic records of the
// application's Accounts table, made by a fixed generator so that every
// program gets the same ones, and a stopwatch.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <utility>
#include <string>
#include <vector>

namespace vl::bench {

inline constexpr int kAccounts = 100000;
inline constexpr int kLookups = 10000;
inline constexpr int kDeletes = 10000;

struct Account {
  std::string category, type, name, login, password, url, notes;
  double joined = 0, edited = 0;
};

inline std::string Word(std::mt19937& random, int min, int max) {
  static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "be", "dor"};
  std::string out;
  const int n = min + static_cast<int>(random() % static_cast<unsigned>(max - min + 1));
  for (int i = 0; i < n; ++i) out += syllables[random() % 10];
  out[0] = static_cast<char>(out[0] - 32);
  return out;
}

inline std::vector<Account> MakeAccounts() {
  std::mt19937 random(1);
  std::vector<Account> out(kAccounts);
  for (Account& a : out) {
    a.category = "Category " + std::to_string(random() % 8);
    a.type = "Type " + std::to_string(random() % 15);
    a.name = Word(random, 2, 4) + " " + std::to_string(random() % 1000);
    a.login = Word(random, 2, 3) + "@mail.test";
    a.password = Word(random, 4, 6) + std::to_string(random() % 100000);
    a.url = "https://www." + Word(random, 2, 3) + ".test/login";
    if (random() % 3 == 0) {
      a.notes = "Security question: " + Word(random, 3, 6) + ". Renewed " +
                std::to_string(random() % 12 + 1) + "/20" + std::to_string(random() % 30);
    }
    a.joined = 45000.0 + random() % 3000;
    a.edited = 46000.0 + random() % 1000;
  }
  return out;
}

// count distinct account numbers (0-based), the same for every program.
inline std::vector<int> Picks(int count, uint32_t seed) {
  std::vector<int> all(kAccounts);
  for (int i = 0; i < kAccounts; ++i) all[static_cast<size_t>(i)] = i;
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) {
    const int j = i + static_cast<int>(random() % static_cast<unsigned>(kAccounts - i));
    std::swap(all[static_cast<size_t>(i)], all[static_cast<size_t>(j)]);
  }
  all.resize(static_cast<size_t>(count));
  return all;
}

class Stopwatch {
 public:
  double Lap() {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start_).count();
    start_ = now;
    return ms;
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The figures of one program, in the order printed.
struct Figures {
  double create_and_add = 0, reopen = 0, read_by_indexes = 0, lookups = 0, deletes = 0;
};

}  // namespace vl::bench
