// The Accounts workload that the comparison programs run against this
// engine and against SQLite / SQLCipher: realistic records of the
// application's Accounts table, made by a fixed generator so that every
// program gets the same ones, and a stopwatch.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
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

// count accounts (the first ones of every larger count are the same).
inline std::vector<Account> MakeAccounts(int count = kAccounts) {
  std::mt19937 random(1);
  std::vector<Account> out(static_cast<size_t>(count));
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

// count distinct account numbers (0-based) out of total, the same for every
// program.
inline std::vector<int> Picks(int count, uint32_t seed, int total = kAccounts) {
  std::vector<int> all(static_cast<size_t>(total));
  for (int i = 0; i < total; ++i) all[static_cast<size_t>(i)] = i;
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) {
    const int j = i + static_cast<int>(random() % static_cast<unsigned>(total - i));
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

// The process's user and system time since the last Lap (or the start), in
// ms: on a shared machine it varies less than the clock, which also counts
// waits for the disk and for other processes.
class CpuStopwatch {
 public:
  double Lap() {
    const double now = Now();
    const double ms = now - start_;
    start_ = now;
    return ms;
  }

 private:
  static double Now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
  double start_ = Now();
};

// The figures of one run of the comparison (ms, bytes, KiB), in the order
// that a peer program prints them.
struct Figures {
  double add = 0;           // create the table and add every record
  double add_close = 0;     // the close after adding
  double key = 0;           // key derivation from the password (part of reopen)
  double reopen = 0;        // open the file and the table, to its first read
  double read = 0;          // read name, login and URL in three index orders
  double lookups = 0;       // look up names
  double deletes = 0;       // delete records
  double delete_close = 0;  // the close after deleting
  double file_bytes = 0;    // the file(s) after adding
  double peak_kib = 0;      // the process's peak resident memory
  double rows_read = 0;     // rows read in the three orders
  double found = 0;         // names looked up and found
  double rows_left = 0;     // rows left after the deletes
};

// Look-ups and deletes at a tenth of the records, at most 10,000.
inline int SampleCount(int records) { return std::min(records / 10, 10000); }

}  // namespace vl::bench
