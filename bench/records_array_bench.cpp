// Speed of the record cache: records per second read through
// TtvRecordsArray::GetRecordPtr from a table of 10k, 100k and 1M records of
// 600 bytes (about the size of an account record), stored in a memory file
// with an empty write log, as the data manager reads them:
//   - Sequential/N: a fresh cache, records 0 .. N - 1 in order (each page is
//     read from the file once, then served from memory);
//   - RandomCold/N: a fresh cache, N reads of random records;
//   - RandomWarm/N: the same reads on a cache that already holds the table.
//   - FileBaseline/N: no cache, the file read into fresh memory in runs of
//     1000 records: the page speed the sequential figure is measured against
//     (both pay for first touching new memory, which dominates on machines
//     with slow page faults).
// Each iteration reads N records; the "items_per_second" column is records
// per second.
//
// Usage: records_array_bench [Google Benchmark flags].
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/buffer_log_array.h"
#include "base/records_array.h"
#include "base/records_owner.h"
#include "base/tests/memory_test_file.h"

namespace {

constexpr int32_t kRecordSize = 600;
constexpr int64_t kHeaderSize = 512;

class BenchTable : public vl::TRecordsOwner {
 public:
  explicit BenchTable(int32_t count) : count_(count) {
    std::vector<uint8_t>& bytes = file_.bytes();
    bytes.resize(static_cast<size_t>(kHeaderSize + int64_t{count} * kRecordSize));
    for (int32_t r = 0; r < count; ++r) {
      std::memcpy(bytes.data() + kHeaderSize + int64_t{r} * kRecordSize, &r, sizeof r);
    }
    std::mt19937 random(static_cast<uint32_t>(count));
    random_order_.resize(static_cast<size_t>(count));
    for (int32_t& r : random_order_) r = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
  }

  int32_t RecordSize() const override { return kRecordSize; }
  int64_t HeaderSize() const override { return kHeaderSize; }
  int32_t RecordCount() const override { return count_; }
  int32_t RecordCountHint() const override { return -1; }
  vl::TAbstractFile* DataFile() override { return &file_; }
  const vl::TtvBufferLogArray* BufferLog() const override { return &log_; }
  bool DecodesRecords() const override { return false; }
  void DecodeRecord(uint8_t*) override {}
  void OpenFilesAtDesignTime() override {}
  void CloseFilesAtDesignTime() override {}

  const std::vector<int32_t>& random_order() const { return random_order_; }

 private:
  int32_t count_;
  vl::testing::TMemoryTestFile file_;
  vl::TtvBufferLogArray log_{&file_, nullptr, 512, kHeaderSize};
  std::vector<int32_t> random_order_;
};

// One table per size, built once for all benchmarks.
BenchTable& Table(int32_t count) {
  static std::map<int32_t, std::unique_ptr<BenchTable>> tables;
  auto& table = tables[count];
  if (!table) table = std::make_unique<BenchTable>(count);
  return *table;
}

void Sequential(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  BenchTable& table = Table(count);
  for (auto _ : state) {
    vl::TtvRecordsArray cache(table, false);
    int64_t sum = 0;
    for (int32_t r = 0; r < count; ++r) sum += *cache.GetRecordPtr(r);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void RandomCold(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  BenchTable& table = Table(count);
  for (auto _ : state) {
    vl::TtvRecordsArray cache(table, false);
    int64_t sum = 0;
    for (int32_t r : table.random_order()) sum += *cache.GetRecordPtr(r);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void RandomWarm(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  BenchTable& table = Table(count);
  vl::TtvRecordsArray cache(table, false);
  for (int32_t r = 0; r < count; ++r) cache.GetRecordPtr(r);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t r : table.random_order()) sum += *cache.GetRecordPtr(r);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void FileBaseline(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  BenchTable& table = Table(count);
  constexpr int32_t kRun = 1000;
  for (auto _ : state) {
    std::vector<std::unique_ptr<uint8_t[]>> runs;
    int64_t sum = 0;
    for (int32_t r = 0; r < count; r += kRun) {
      const int32_t n = std::min(kRun, count - r);
      runs.emplace_back(new uint8_t[static_cast<size_t>(n) * kRecordSize]);
      table.DataFile()->Seek(kHeaderSize + int64_t{r} * kRecordSize, vl::TAbstractFile::soBeginning);
      table.DataFile()->Read(runs.back().get(), int64_t{n} * kRecordSize);
      for (int32_t i = 0; i < n; ++i) sum += runs.back()[static_cast<size_t>(i) * kRecordSize];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(FileBaseline)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sequential)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(RandomCold)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(RandomWarm)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
