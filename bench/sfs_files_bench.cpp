// Speed of files inside an encrypted single-file store (4096-byte pages)
// through TQSingleFileSystem: megabytes per second of appending a file in
// page-sized and record-sized writes, of overwriting 100-byte records at
// random places, and of reading whole pages and single records back. The
// store lives in a temporary file that stays in the page cache; nothing is
// flushed to the disk inside those timed loops. OverwriteAndCommit then
// commits (FileFlush) after every n record overwrites: the cost of a
// commit on the disk of the temporary folder (its syncs, and the old page
// images that the rollback journal keeps).
//
// Usage: sfs_files_bench [Google Benchmark flags].
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "store/single_file_system.h"

namespace {

constexpr int64_t kFileSize = 4 << 20;

struct BenchFolder {
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

std::unique_ptr<vl::TQSingleFileSystem> NewStore(const BenchFolder& folder) {
  return std::make_unique<vl::TQSingleFileSystem>(folder.path + "/bench.vltlgr",
                                                  vl::TQSingleFileSystem::kCreateMode, false,
                                                  "bench password", "", "", 4096, 8, -1);
}

void Append(benchmark::State& state) {
  const int32_t chunk = static_cast<int32_t>(state.range(0));
  const std::vector<uint8_t> bytes(static_cast<size_t>(chunk), 0x5A);
  BenchFolder folder;
  auto fs = NewStore(folder);
  for (auto _ : state) {
    const int32_t h = fs->FileOpen("f", vl::TQSingleFileSystem::kCreateMode);
    for (int64_t done = 0; done < kFileSize; done += chunk) fs->FileWrite(h, bytes.data(), chunk);
    fs->FileClose(h);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(Append)->Arg(4064)->Arg(100)->Unit(benchmark::kMillisecond);

class FilledStore {
 public:
  FilledStore() : fs_(NewStore(folder_)) {
    const std::vector<uint8_t> bytes(4064, 0x33);
    handle_ = fs_->FileOpen("f", vl::TQSingleFileSystem::kCreateMode);
    for (int64_t done = 0; done < kFileSize; done += 4064) fs_->FileWrite(handle_, bytes.data(), 4064);
  }
  vl::TQSingleFileSystem& fs() { return *fs_; }
  int32_t handle() const { return handle_; }

 private:
  BenchFolder folder_;
  std::unique_ptr<vl::TQSingleFileSystem> fs_;
  int32_t handle_ = -1;
};

void OverwriteRecords(benchmark::State& state) {
  FilledStore store;
  std::mt19937_64 random(7);
  std::vector<uint8_t> record(100, 0x77);
  for (auto _ : state) {
    store.fs().FileSeek(store.handle(), 0, static_cast<int64_t>(random() % (kFileSize - 100)));
    store.fs().FileWrite(store.handle(), record.data(), 100);
  }
  state.SetBytesProcessed(state.iterations() * 100);
}
BENCHMARK(OverwriteRecords);

void OverwriteAndCommit(benchmark::State& state) {
  const int64_t records = state.range(0);
  FilledStore store;
  store.fs().FileFlush(store.handle());
  std::mt19937_64 random(11);
  std::vector<uint8_t> record(100, 0x66);
  for (auto _ : state) {
    for (int64_t i = 0; i < records; ++i) {
      store.fs().FileSeek(store.handle(), 0, static_cast<int64_t>(random() % (kFileSize - 100)));
      store.fs().FileWrite(store.handle(), record.data(), 100);
    }
    store.fs().FileFlush(store.handle());
  }
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(OverwriteAndCommit)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

void Read(benchmark::State& state) {
  const int32_t chunk = static_cast<int32_t>(state.range(0));
  FilledStore store;
  std::mt19937_64 random(9);
  std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
  for (auto _ : state) {
    store.fs().FileSeek(store.handle(), 0, static_cast<int64_t>(random() % (kFileSize - chunk)));
    benchmark::DoNotOptimize(store.fs().FileRead(store.handle(), buffer.data(), chunk));
  }
  state.SetBytesProcessed(state.iterations() * chunk);
}
BENCHMARK(Read)->Arg(4064)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
