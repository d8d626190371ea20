/*
 * Turns a byte buffer into a compressed block that names its own model parameters, and back. Both
 * directions create a fresh model from the same order and memory and pass it the symbols in the
 * same sequence, so its predictions agree on each side. A failed call returns 0, but the output
 * buffer may already hold part of the result.
 */
#include "base/ppmd_codec.h"

#include "base/ppmd_model.h"
#include "base/ppmd_range_coder.h"

namespace vl {

namespace {

constexpr uint32_t kVariantG = 'G' - 'A';
constexpr size_t kHeaderSize = 4;

// Order 6 with 8 MB gives 0x6000 + 7 * 16 + 5 = 0x6075; both fields are stored less one.
uint32_t HeaderWord(int order, int memory_mb) {
  return (kVariantG << 12) + static_cast<uint32_t>(memory_mb - 1) * 16 +
         static_cast<uint32_t>(order - 1);
}

void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

size_t PPMEncodeBlock(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_capacity,
                      int order, int memory_mb) {
  if (out == nullptr || out_capacity < kHeaderSize || (in == nullptr && in_size != 0)) return 0;
  if (order < kPpmMinOrder || order > kPpmMaxOrder || memory_mb < kPpmMinMemoryMb ||
      memory_mb > kPpmMaxMemoryMb) {
    return 0;
  }
  const std::unique_ptr<PpmModel> model = PpmModel::Create(order, memory_mb);
  if (!model) return 0;
  StoreLe32(out, HeaderWord(order, memory_mb));
  PpmRangeEncoder rc(out + kHeaderSize, out_capacity - kHeaderSize);
  for (size_t i = 0; i < in_size; ++i) {
    model->EncodeSymbol(rc, in[i]);
    if (!rc.ok()) return 0;  // would not fit
  }
  // The end mark must precede Flush, and both can run out of room, hence the second ok() test.
  model->EncodeSymbol(rc, PpmModel::kEndOfData);
  rc.Flush();
  if (!rc.ok() || model->broken()) return 0;
  return kHeaderSize + rc.size();
}

size_t PPMDecodeBlock(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_capacity) {
  if (in == nullptr || in_size < kHeaderSize) return 0;
  const uint32_t word = LoadLe32(in);
  // Compares all 20 upper bits, so a stray bit above the variant fails too.
  if ((word >> 12) != kVariantG) return 0;
  const int order = static_cast<int>(word & 0xF) + 1;
  const int memory_mb = static_cast<int>((word >> 4) & 0xFF) + 1;
  // The masks already bound the other limits: order to 16, memory to 1 through 256.
  if (order < kPpmMinOrder) return 0;
  const std::unique_ptr<PpmModel> model = PpmModel::Create(order, memory_mb);
  if (!model) return 0;
  PpmRangeDecoder rc(in + kHeaderSize, in_size - kHeaderSize);
  size_t produced = 0;
  for (;;) {
    const int symbol = model->DecodeSymbol(rc);
    if (symbol < 0) {
      if (symbol == PpmModel::kEndOfData && rc.AtEnd()) return produced;
      return 0;
    }
    // Tested after the end mark, so output that fills the buffer exactly still succeeds.
    if (produced == out_capacity) return 0;  // more than the caller expects
    out[produced++] = static_cast<uint8_t>(symbol);
  }
}

}  // namespace vl
