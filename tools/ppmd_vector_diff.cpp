// Compares the block coder of compression types 2 and 3 with stored
// reference buffers, to find where a model rule goes wrong. For every NAME
// given it reads DIR/NAME.in and, where present, DIR/NAME.t2 and DIR/NAME.t3
// (whole stored buffers: per block a 32-bit little-endian length, then the
// block). Block by block it prints, for the encoder, the first coded byte
// that differs from the reference and, for the decoder fed the reference,
// the first input byte it gets wrong (or how it ended). The first bad input
// byte is where the model's state or a rule first departs from the
// reference; a lone differing coded byte further on points to the flush.
//
//   ppmd_vector_diff DIR NAME...        exit status 1 when anything differs
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/ppmd_codec.h"
#include "base/ppmd_model.h"
#include "base/ppmd_range_coder.h"

namespace {

struct BlockType {
  const char* suffix;
  size_t block_size;
  int order;
  int memory_mb;
};

constexpr BlockType kTypes[] = {{".t2", 819200, 5, 20}, {".t3", 1638400, 16, 50}};

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

size_t FirstDifference(const uint8_t* a, size_t na, const uint8_t* b, size_t nb) {
  size_t i = 0;
  while (i < na && i < nb && a[i] == b[i]) ++i;
  return i;
}

// Encodes one input block and compares it with the reference block (header
// word included). True when equal.
bool CheckEncoder(const BlockType& t, const uint8_t* in, size_t n, const uint8_t* ref,
                  size_t ref_size) {
  std::vector<uint8_t> out(n + n / 2 + 1024);
  const size_t produced = vl::PPMEncodeBlock(in, n, out.data(), out.size(), t.order, t.memory_mb);
  const size_t at = FirstDifference(out.data(), produced, ref, ref_size);
  const bool same = produced == ref_size && at == produced;
  std::printf("    encoder: %zu of %zu bytes", produced, ref_size);
  if (same) {
    std::printf(", equal\n");
  } else {
    std::printf(", first difference at byte %zu\n", at);
  }
  return same;
}

// Decodes the reference block symbol by symbol and compares with the input.
bool CheckDecoder(const BlockType& t, const uint8_t* in, size_t n, const uint8_t* ref,
                  size_t ref_size) {
  const std::unique_ptr<vl::PpmModel> model = vl::PpmModel::Create(t.order, t.memory_mb);
  if (!model || ref_size < 4) {
    std::printf("    decoder: cannot start\n");
    return false;
  }
  vl::PpmRangeDecoder rc(ref + 4, ref_size - 4);
  size_t i = 0;
  int symbol = 0;
  for (; i <= n; ++i) {
    symbol = model->DecodeSymbol(rc);
    if (symbol < 0 || i == n || symbol != in[i]) break;
  }
  if (i == n && symbol == vl::PpmModel::kEndOfData && rc.AtEnd()) {
    std::printf("    decoder: equal\n");
    return true;
  }
  if (i < n && symbol >= 0) {
    std::printf("    decoder: input byte %zu decodes as 0x%02x, not 0x%02x\n", i, symbol, in[i]);
  } else {
    std::printf("    decoder: after %zu of %zu bytes: %s\n", i, n,
                symbol == vl::PpmModel::kEndOfData ? "end of data"
                : symbol >= 0                      ? "more data than the input"
                                                   : "corrupt");
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR NAME...\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool all_same = true;
  for (int a = 2; a < argc; ++a) {
    const std::string name = argv[a];
    std::vector<uint8_t> in;
    if (!ReadFile(dir + "/" + name + ".in", &in)) {
      std::printf("%s: no input file\n", name.c_str());
      all_same = false;
      continue;
    }
    for (const BlockType& t : kTypes) {
      std::vector<uint8_t> ref;
      if (!ReadFile(dir + "/" + name + t.suffix, &ref)) continue;
      std::printf("%s%s\n", name.c_str(), t.suffix);
      size_t pos = 0;
      size_t in_pos = 0;
      for (unsigned block = 0; pos + 4 <= ref.size(); ++block) {
        const size_t len = ref[pos] | ref[pos + 1] << 8 | ref[pos + 2] << 16 |
                           static_cast<size_t>(ref[pos + 3]) << 24;
        pos += 4;
        if (len > ref.size() - pos) {
          std::printf("  block %u: length %zu runs past the file\n", block, len);
          all_same = false;
          break;
        }
        const size_t n = std::min(t.block_size, in.size() - in_pos);
        std::printf("  block %u (input bytes %zu..%zu)\n", block, in_pos, in_pos + n);
        all_same &= CheckEncoder(t, in.data() + in_pos, n, ref.data() + pos, len);
        all_same &= CheckDecoder(t, in.data() + in_pos, n, ref.data() + pos, len);
        pos += len;
        in_pos += n;
      }
    }
  }
  return all_same ? 0 : 1;
}
