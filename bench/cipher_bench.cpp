// Speed of page coding: megabytes per second enciphering and deciphering
// 4096-byte pages with TCipher_Rijndael the way a page file uses it (one
// keyed object, the chain reset before each page, coded in place), beside
// OpenSSL's AES-256-CBC through its EVP interface on the same buffers (one
// context, the IV reset before each page, padding off), in the same run.
//
// Also shown: the portable kernel alone (what processors without AES
// instructions get) and a cipher created from the key string for every
// page (the cost of keying each buffer anew).
//
// Usage: cipher_bench [Google Benchmark flags], e.g.
//   --benchmark_repetitions=5 (the summary then uses the medians).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#if VL_BENCH_OPENSSL
#include <openssl/evp.h>
#endif

#include "crypto/rijndael.h"
#include "crypto/rijndael_core.h"
#include "crypto/ripemd256.h"

namespace {

constexpr size_t kPageSize = 4096;
constexpr size_t kPages = 64;  // 256 KiB: stays in the second-level cache
const std::string kKeyString = "benchmark master key";

// Pages of random bytes, coded in place one page per iteration in turn.
struct Pages {
  Pages() : bytes(kPageSize * kPages) {
    std::mt19937 random(4096);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  }
  uint8_t* Page(size_t i) { return bytes.data() + (i % kPages) * kPageSize; }
  std::vector<uint8_t> bytes;
};

void Finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kPageSize));
}

void RijndaelEncipher(benchmark::State& state) {
  Pages pages;
  vl::TCipher_Rijndael cipher(kKeyString);
  size_t i = 0;
  for (auto _ : state) {
    uint8_t* page = pages.Page(i++);
    cipher.ResetChain();
    cipher.EncodeBuffer(page, page, kPageSize);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void RijndaelDecipher(benchmark::State& state) {
  Pages pages;
  vl::TCipher_Rijndael cipher(kKeyString);
  size_t i = 0;
  for (auto _ : state) {
    uint8_t* page = pages.Page(i++);
    cipher.ResetChain();
    cipher.DecodeBuffer(page, page, kPageSize);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

struct PortableKey {
  PortableKey() {
    uint8_t key[32];
    vl::RipeMD256Digest(kKeyString.data(), kKeyString.size(), key);
    vl::ExpandRijndaelKey(key, 32, schedule);
    std::memset(iv, 0xFF, sizeof iv);
    vl::PortableRijndaelKernel().encipher_block(schedule, iv);
  }
  vl::RijndaelSchedule schedule;
  uint8_t iv[16];
};

void PortableEncipher(benchmark::State& state) {
  Pages pages;
  PortableKey key;
  const vl::RijndaelKernel& kernel = vl::PortableRijndaelKernel();
  size_t i = 0;
  for (auto _ : state) {
    uint8_t* page = pages.Page(i++);
    uint8_t chain[16];
    std::memcpy(chain, key.iv, 16);
    kernel.encode_blocks(key.schedule, chain, page, page, kPageSize / 16);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void PortableDecipher(benchmark::State& state) {
  Pages pages;
  PortableKey key;
  const vl::RijndaelKernel& kernel = vl::PortableRijndaelKernel();
  size_t i = 0;
  for (auto _ : state) {
    uint8_t* page = pages.Page(i++);
    uint8_t chain[16];
    std::memcpy(chain, key.iv, 16);
    kernel.decode_blocks(key.schedule, chain, page, page, kPageSize / 16);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void KeyedPerPageEncipher(benchmark::State& state) {
  Pages pages;
  size_t i = 0;
  for (auto _ : state) {
    uint8_t* page = pages.Page(i++);
    vl::TCipher_Rijndael cipher(kKeyString);
    cipher.EncodeBuffer(page, page, kPageSize);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void KeyedPerPageDecipher(benchmark::State& state) {
  Pages pages;
  size_t i = 0;
  for (auto _ : state) {
    uint8_t* page = pages.Page(i++);
    vl::TCipher_Rijndael cipher(kKeyString);
    cipher.DecodeBuffer(page, page, kPageSize);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

#if VL_BENCH_OPENSSL
void OpenSslCbc(benchmark::State& state, bool encrypt) {
  Pages pages;
  uint8_t key[32];
  vl::RipeMD256Digest(kKeyString.data(), kKeyString.size(), key);
  uint8_t iv[16];
  std::memset(iv, 0xA5, sizeof iv);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr ||
      EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1) {
    state.SkipWithError("EVP set-up failed");
    EVP_CIPHER_CTX_free(ctx);
    return;
  }
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  size_t i = 0;
  for (auto _ : state) {
    uint8_t* page = pages.Page(i++);
    int out_len = 0;
    // Keep the key schedule, restart the chain at the IV: one page each.
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, -1) != 1 ||
        EVP_CipherUpdate(ctx, page, &out_len, page, static_cast<int>(kPageSize)) != 1 ||
        out_len != static_cast<int>(kPageSize)) {
      state.SkipWithError("EVP update failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(ctx);
  Finish(state);
}

void OpenSslEncrypt(benchmark::State& state) { OpenSslCbc(state, true); }
void OpenSslDecrypt(benchmark::State& state) { OpenSslCbc(state, false); }
#endif

struct Row {
  std::string label;
  void (*encipher)(benchmark::State&);
  void (*decipher)(benchmark::State&);
};

// The console report as usual, then one table with every row's two figures
// side by side and the ratios to the comparison row.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(std::vector<Row> rows) : rows_(std::move(rows)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.function_name;
      if (!median && medians_.count(name) != 0) continue;
      if (median) medians_[name] = true;
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (seconds > 0) megabytes_per_second_[name] = kPageSize / seconds / 1e6;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-34s %16s %16s\n", "4096-byte pages, MB/s (10^6 B/s)", "encipher",
                "decipher");
    for (const Row& row : rows_) {
      std::printf("%-34s %16s %16s\n", row.label.c_str(),
                  Figure(row.label + "/encipher").c_str(),
                  Figure(row.label + "/decipher").c_str());
    }
    const std::string ours = rows_.front().label;
    const std::string theirs = "OpenSSL AES-256-CBC (EVP)";
    if (Has(ours + "/encipher") && Has(theirs + "/encipher") && Has(ours + "/decipher") &&
        Has(theirs + "/decipher")) {
      std::printf("%-34s %15.2fx %15.2fx\n", "ratio to OpenSSL AES-256-CBC",
                  Get(ours + "/encipher") / Get(theirs + "/encipher"),
                  Get(ours + "/decipher") / Get(theirs + "/decipher"));
    }
  }

 private:
  bool Has(const std::string& name) const { return megabytes_per_second_.count(name) != 0; }
  double Get(const std::string& name) const { return megabytes_per_second_.at(name); }
  std::string Figure(const std::string& name) const {
    if (!Has(name)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", Get(name));
    return text;
  }

  std::vector<Row> rows_;
  std::map<std::string, double> megabytes_per_second_;
  std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  const vl::RijndaelKernel* fast = vl::AesNiRijndaelKernel();
  std::vector<Row> rows = {
      {std::string("TCipher_Rijndael (") + vl::SelectedRijndaelKernel().name + ")",
       RijndaelEncipher, RijndaelDecipher},
  };
#if VL_BENCH_OPENSSL
  rows.push_back({"OpenSSL AES-256-CBC (EVP)", OpenSslEncrypt, OpenSslDecrypt});
#endif
  if (fast != nullptr) rows.push_back({"portable kernel", PortableEncipher, PortableDecipher});
  rows.push_back({"keyed anew for every page", KeyedPerPageEncipher, KeyedPerPageDecipher});

  for (const Row& row : rows) {
    benchmark::RegisterBenchmark((row.label + "/encipher").c_str(), row.encipher);
    benchmark::RegisterBenchmark((row.label + "/decipher").c_str(), row.decipher);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter(rows);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
