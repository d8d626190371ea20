// Compression types 2 and 3 against reference buffers made by an independent
// variant G coder (base/tests/data/ppmd_variant_g/NAME.t2 and NAME.t3: whole
// stored buffers in this engine's block framing). Compressing the input must
// give the stored buffer byte for byte, and decompressing the stored buffer
// must give the input back. The random-text vectors run the model out of
// memory part-way, so they also pin down when the model restarts.
//
// The random inputs are not stored: they come from the generator below,
// which made them. The text inputs are prefixes of one stored text.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/compression.h"
#include "base/ppmd_codec.h"

namespace vl {
namespace {

// splitmix64 output: all byte values, or printable characters only.
std::vector<uint8_t> RandomBytes(size_t n, bool printable) {
  uint64_t x = 0x0123456789ABCDEFull;
  std::vector<uint8_t> out(n);
  for (auto& b : out) {
    x += 0x9E3779B97F4A7C15ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    b = static_cast<uint8_t>(printable ? 32 + (z >> 32) % 95 : z >> 56);
  }
  return out;
}

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream f(std::string(VL_BASE_TEST_DATA) + "/ppmd_variant_g/" + name, std::ios::binary);
  EXPECT_TRUE(f) << name;
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Where a vector's input comes from; kText: the first `size` bytes of
// text-819300.in.
enum class Input { kByteA, kNote, kText, kRandomBytes, kRandomPrint };

struct Vector {
  const char* file;
  Input input;
  size_t size;
  uint8_t type;
};

std::vector<uint8_t> MakeInput(const Vector& v) {
  switch (v.input) {
    case Input::kByteA: return {'A'};
    case Input::kNote: {
      const std::string note = "Bank PIN for the joint account: 4711. Change it in March.\n";
      return {note.begin(), note.end()};
    }
    case Input::kText: {
      std::vector<uint8_t> text = ReadFile("text-819300.in");
      text.resize(std::min(text.size(), v.size));
      return text;
    }
    case Input::kRandomBytes: return RandomBytes(v.size, false);
    case Input::kRandomPrint: return RandomBytes(v.size, true);
  }
  return {};
}

class PpmReferenceVector : public ::testing::TestWithParam<Vector> {};

TEST_P(PpmReferenceVector, CompressesToTheStoredBufferAndBack) {
  const Vector& v = GetParam();
  const std::vector<uint8_t> in = MakeInput(v);
  ASSERT_EQ(in.size(), v.size);
  const std::vector<uint8_t> stored = ReadFile(v.file);
  ASSERT_FALSE(stored.empty());

  std::vector<uint8_t> z;
  ASSERT_TRUE(tvCompressBuffer(in.data(), in.size(), z, v.type));
  ASSERT_EQ(z.size(), stored.size());
  EXPECT_TRUE(z == stored);

  std::vector<uint8_t> back;
  ASSERT_TRUE(tvDecompressBuffer(stored.data(), stored.size(), back,
                                 static_cast<int64_t>(in.size()), v.type));
  EXPECT_TRUE(back == in);
}

INSTANTIATE_TEST_SUITE_P(
    VariantG, PpmReferenceVector,
    ::testing::Values(Vector{"byte-A.t2", Input::kByteA, 1, kCompressionDefault},
                      Vector{"byte-A.t3", Input::kByteA, 1, kCompressionMax},
                      Vector{"note-58.t2", Input::kNote, 58, kCompressionDefault},
                      Vector{"note-58.t3", Input::kNote, 58, kCompressionMax},
                      Vector{"text-4096.t2", Input::kText, 4096, kCompressionDefault},
                      Vector{"text-4096.t3", Input::kText, 4096, kCompressionMax},
                      Vector{"text-204800.t2", Input::kText, 204800, kCompressionDefault},
                      Vector{"text-204800.t3", Input::kText, 204800, kCompressionMax},
                      // Two blocks in type 2, one in type 3.
                      Vector{"text-819300.t2", Input::kText, 819300, kCompressionDefault},
                      Vector{"text-819300.t3", Input::kText, 819300, kCompressionMax},
                      Vector{"random-bytes-819200.t2", Input::kRandomBytes, 819200,
                             kCompressionDefault},
                      // One model restart each, after input bytes 696518 and
                      // 1624442.
                      Vector{"random-print-819200.t2", Input::kRandomPrint, 819200,
                             kCompressionDefault},
                      Vector{"random-print-1638400.t3", Input::kRandomPrint, 1638400,
                             kCompressionMax}),
    [](const ::testing::TestParamInfo<Vector>& info) {
      std::string name = info.param.file;
      for (char& c : name) {
        if (c == '-' || c == '.') c = '_';
      }
      return name;
    });

// A block of no input: the end-of-data escape through the root, then the
// flush; the buffer routines store nothing for it.
TEST(PpmReferenceVector, EmptyBlockIsTheEndEscapeAndTheFlush) {
  for (const auto& [file, order, memory_mb] :
       {std::tuple{"empty.t2", 5, 20}, std::tuple{"empty.t3", 16, 50}}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> stored = ReadFile(file);
    ASSERT_EQ(stored.size(), 13u);
    uint8_t out[64];
    const size_t n = PPMEncodeBlock(nullptr, 0, out, sizeof out, order, memory_mb);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n),
              std::vector<uint8_t>(stored.begin() + 4, stored.end()));
  }
}

}  // namespace
}  // namespace vl
