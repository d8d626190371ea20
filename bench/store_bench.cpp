// Speed of page I/O of an encrypted single-file store: megabytes per second
// of sequential and random 4096-byte page reads and writes through
// TPageFileManager (checksum, Rijndael under the master key, one read or
// write per page) on a store in a temporary file that stays in the
// operating system's page cache, beside the raw cipher coding the same
// 4064-byte data areas in the same run. Figures count data-area bytes, so
// the ratio is the share of the cipher's speed that page I/O keeps. The
// cipher row codes one buffer that stays in the processor's cache; the row
// "from memory" deciphers the store's 16 MiB of pages in random order, to
// tell the cost of fetching pages from memory from that of the store.
//
// Usage: store_bench [Google Benchmark flags], e.g.
//   --benchmark_repetitions=5 (the summary then uses the medians).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "crypto/rijndael.h"
#include "store/page_file.h"

namespace {

constexpr int32_t kPageSize = 4096;
constexpr int32_t kDataSize = kPageSize - 32;
constexpr int32_t kPages = 4096;  // 16 MiB: well inside the page cache

// One encrypted store for the whole run, its pages written once.
class BenchStore {
 public:
  BenchStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    pf_ = std::make_unique<vl::TPageFileManager>(dir_ + "/bench.vltlgr",
                                                 vl::TPageFileManager::kCreateMode,
                                                 "bench password", "", "", false, kPageSize, 8, -1);
    pf_->AddPages(kPages);
    pf_->InitPageBuffer(page_);
    std::mt19937 random(4096);
    for (uint8_t& b : page_.Data) b = static_cast<uint8_t>(random());
    for (int32_t n = 1; n <= kPages; ++n) Write(n);
    sequential_.resize(kPages);
    std::iota(sequential_.begin(), sequential_.end(), 1);
    shuffled_ = sequential_;
    std::shuffle(shuffled_.begin(), shuffled_.end(), random);
  }
  ~BenchStore() {
    pf_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void Write(int32_t n) {
    page_.Header.PageType = vl::kPageTypeFileData;
    page_.Header.EncryptionType = vl::kEncryptionRijndael;
    if (!pf_->WritePage(page_, n, -1, {})) throw std::runtime_error("write failed");
  }
  void Read(int32_t n) {
    if (!pf_->ReadPage(page_, n, -1, {}, false, vl::kPageTypeFileData)) {
      throw std::runtime_error("read failed");
    }
  }
  const std::vector<int32_t>& Order(bool random) const { return random ? shuffled_ : sequential_; }
  const std::string& MasterKey() const { return pf_->MasterKey(); }

 private:
  std::string dir_;
  std::unique_ptr<vl::TPageFileManager> pf_;
  vl::TPageBuffer page_;
  std::vector<int32_t> sequential_;
  std::vector<int32_t> shuffled_;
};

BenchStore& Store() {
  static BenchStore store;
  return store;
}

void Finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}

void CipherEncipher(benchmark::State& state) {
  std::vector<uint8_t> data(kDataSize, 0x5A);
  vl::TCipher_Rijndael cipher(Store().MasterKey());
  for (auto _ : state) {
    cipher.ResetChain();
    cipher.EncodeBuffer(data.data(), data.data(), data.size());
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void CipherDecipher(benchmark::State& state) {
  std::vector<uint8_t> data(kDataSize, 0x5A);
  vl::TCipher_Rijndael cipher(Store().MasterKey());
  for (auto _ : state) {
    cipher.ResetChain();
    cipher.DecodeBuffer(data.data(), data.data(), data.size());
    benchmark::ClobberMemory();
  }
  Finish(state);
}

// The cipher over as many distinct buffers as the store has pages, in the
// random order: what deciphering costs when the bytes come from memory
// rather than from a buffer already in the processor's cache.
void CipherDecipherFromMemory(benchmark::State& state) {
  const std::vector<int32_t>& order = Store().Order(true);
  std::vector<uint8_t> pages(static_cast<size_t>(kPages) * kPageSize, 0x5A);
  std::vector<uint8_t> out(kDataSize);
  vl::TCipher_Rijndael cipher(Store().MasterKey());
  size_t i = 0;
  for (auto _ : state) {
    const uint8_t* page = pages.data() + static_cast<size_t>(order[i++ % order.size()] - 1) * kPageSize;
    cipher.ResetChain();
    cipher.DecodeBuffer(page + 32, out.data(), kDataSize);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void PageIo(benchmark::State& state, bool write, bool random) {
  BenchStore& store = Store();
  const std::vector<int32_t>& order = store.Order(random);
  size_t i = 0;
  for (auto _ : state) {
    const int32_t n = order[i++ % order.size()];
    if (write) {
      store.Write(n);
    } else {
      store.Read(n);
    }
  }
  Finish(state);
}

void SequentialWrite(benchmark::State& state) { PageIo(state, true, false); }
void RandomWrite(benchmark::State& state) { PageIo(state, true, true); }
void SequentialRead(benchmark::State& state) { PageIo(state, false, false); }
void RandomRead(benchmark::State& state) { PageIo(state, false, true); }

struct Row {
  const char* name;
  void (*run)(benchmark::State&);
  const char* cipher;  // the cipher row it is compared with, or null
};

const Row kRows[] = {
    {"cipher encipher", CipherEncipher, nullptr},
    {"cipher decipher", CipherDecipher, nullptr},
    {"cipher decipher from memory", CipherDecipherFromMemory, "cipher decipher"},
    {"store sequential write", SequentialWrite, "cipher encipher"},
    {"store random write", RandomWrite, "cipher encipher"},
    {"store sequential read", SequentialRead, "cipher decipher"},
    {"store random read", RandomRead, "cipher decipher"},
};

// The console report as usual, then one table of MB/s with each store row's
// share of the cipher's figure.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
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
      if (seconds > 0) mbps_[name] = kDataSize / seconds / 1e6;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-30s %10s %16s\n", "4 KiB pages (data bytes)", "MB/s", "share of cipher");
    for (const Row& row : kRows) {
      if (mbps_.count(row.name) == 0) continue;
      std::printf("%-30s %10.0f", row.name, mbps_[row.name]);
      if (row.cipher != nullptr && mbps_.count(row.cipher) != 0) {
        std::printf(" %16.2f", mbps_[row.name] / mbps_[row.cipher]);
      }
      std::printf("\n");
    }
  }

 private:
  std::map<std::string, double> mbps_;
  std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Row& row : kRows) benchmark::RegisterBenchmark(row.name, row.run);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
