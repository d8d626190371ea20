// Speed and size of buffer compression: types 1 (zlib level 1), 2 and 3
// (block coder, order 5 / 20 MB and order 16 / 50 MB) and, beside them,
// zlib at its best level (9), compressing and decompressing note-like text
// of 200 bytes, 4 KB and 1 MB and 64 KB of random bytes. Each run reports
// MB/s of plain bytes and "ratio", the compressed size over the plain size.
//
// Usage: compression_bench [Google Benchmark flags], e.g.
//   --benchmark_filter=Decompress --benchmark_repetitions=3
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/compression.h"

namespace {

// Notes as a user keeps them: sentences from a few hundred words, with
// names, numbers, addresses and line breaks.
std::vector<uint8_t> NoteText(size_t n) {
  static const char* kWords[] = {
      "the",      "account",  "password", "login",   "for",      "bank",     "mail",
      "server",   "remember", "to",       "change",  "it",       "every",    "month",
      "security", "question", "answer",   "is",      "my",       "first",    "car",
      "PIN",      "card",     "code",     "backup",  "recovery", "phone",    "number",
      "call",     "support",  "if",       "locked",  "out",      "shared",   "with",
      "family",   "old",      "new",      "expires", "on",       "renewal",  "licence",
      "key",      "router",   "admin",    "network", "guest",    "office",   "home",
      "user",     "name",     "and",      "a",       "of",       "in",       "use",
      "two-factor", "app",    "token",    "invoice", "paid",     "subscription", "plan"};
  constexpr size_t kCount = sizeof kWords / sizeof kWords[0];
  std::mt19937 rng(2024);
  std::string text;
  while (text.size() < n) {
    const unsigned words = 4 + rng() % 12;
    for (unsigned i = 0; i < words; ++i) {
      std::string w = kWords[rng() % kCount];
      if (i == 0) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
      text += w;
      text += ' ';
      if (rng() % 9 == 0) text += std::to_string(rng() % 100000) + ' ';
    }
    if (rng() % 6 == 0) text += "https://www.example" + std::to_string(rng() % 50) + ".com/login ";
    text += rng() % 3 == 0 ? ".\r\n" : ". ";
  }
  text.resize(n);
  return {text.begin(), text.end()};
}

std::vector<uint8_t> RandomBytes(size_t n) {
  std::mt19937 rng(77);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

const std::vector<uint8_t>& Input(int which) {
  static const std::vector<uint8_t> inputs[] = {NoteText(200), NoteText(4096),
                                                NoteText(1 << 20), RandomBytes(64 << 10)};
  return inputs[which];
}

// Type 9 here stands for zlib at its best level.
constexpr int kZlibBest = 9;

void Compress(const std::vector<uint8_t>& in, int type, std::vector<uint8_t>& out) {
  if (type == kZlibBest) {
    vl::ZCompressBuf(in.data(), in.size(), out, 9);
  } else if (!vl::tvCompressBuffer(in.data(), in.size(), out, static_cast<uint8_t>(type))) {
    out.clear();
  }
}

void Finish(benchmark::State& state, size_t plain, size_t packed) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(plain);
}

void BM_Compress(benchmark::State& state) {
  const auto& in = Input(static_cast<int>(state.range(0)));
  const int type = static_cast<int>(state.range(1));
  std::vector<uint8_t> out;
  for (auto _ : state) {
    Compress(in, type, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out.empty()) state.SkipWithError("compression failed");
  Finish(state, in.size(), out.size());
}

void BM_Decompress(benchmark::State& state) {
  const auto& in = Input(static_cast<int>(state.range(0)));
  const int type = static_cast<int>(state.range(1));
  std::vector<uint8_t> packed;
  Compress(in, type, packed);
  std::vector<uint8_t> out;
  bool ok = true;
  for (auto _ : state) {
    if (type == kZlibBest) {
      vl::ZDecompressBuf(packed.data(), packed.size(), in.size(), out, in.size());
    } else {
      ok = vl::tvDecompressBuffer(packed.data(), packed.size(), out,
                                  static_cast<int64_t>(in.size()), static_cast<uint8_t>(type));
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (!ok || out != in) state.SkipWithError("decompression failed");
  Finish(state, in.size(), packed.size());
}

// Inputs: 0 notes 200 B, 1 notes 4 KB, 2 notes 1 MB, 3 random 64 KB.
void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"input", "type"});
  for (int input = 0; input < 4; ++input) {
    for (int type : {1, 2, 3, kZlibBest}) b->Args({input, type});
  }
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Compress)->Apply(Cases);
BENCHMARK(BM_Decompress)->Apply(Cases);

}  // namespace

BENCHMARK_MAIN();
