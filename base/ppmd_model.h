// The context model of the block coder of compression types 2 and 3: PPM with
// information inheritance, variant G. It predicts each byte from the contexts
// of up to `order` preceding bytes, codes it in the longest context that has
// seen it (escaping to shorter contexts otherwise), and adapts:
//
//  - contexts with one symbol ("binary" contexts) code hit or miss against an
//    adaptive probability chosen by the symbol's frequency, the previous
//    outcome and the size of the shorter context;
//  - escapes from contexts whose symbols were partly excluded by longer ones
//    are estimated by secondary escape estimation (SEE): adaptive counters
//    chosen by the number of symbols left and the context's shape;
//  - a new context inherits its first symbol's frequency from the shorter
//    context (information inheritance);
//  - the model starts as if the text were preceded by zero bytes (a chain of
//    one-symbol contexts holding 0), coding in the one below the longest;
//  - when the model memory is used up, the model restarts from scratch.
//
// Encoder and decoder run the same updates on the same symbols, so each call
// of DecodeSymbol mirrors the EncodeSymbol that produced the stream. Every
// symbol sequence is one the encoder could have coded, so a decoder fed
// damaged input drives the model through sound states only; the searches that
// rely on the model's invariants are bounded all the same, and a broken
// invariant ends the block as a failure (broken()) instead of reading outside
// the heap.
//
// Memory layout inside the sub-allocator's heap (offsets, see
// base/ppmd_allocator.h; multi-byte fields little-endian):
//
//   context (one 12-byte unit)         state (6 bytes; arrays of them in units)
//   offset size                        offset size
//   0      2   symbol count            0      1   symbol
//   2      2   frequency total (*)     1      1   frequency
//   4      4   state array (*)         2      4   successor: a context, or a
//   8      4   suffix (shorter ctx)               placeholder (not yet built)
//   (*) with one symbol, offsets 2..7 hold that symbol's state instead; the
//       model then reads offsets 2..3 as the frequency total where it sizes a
//       new symbol, which gives symbol + 256 * frequency.
//
//   placeholder (one unit): a position in the coded text whose contexts are
//   not built yet; the successor of a symbol seen once in a context.
//   offset size
//   0      2   0 (no context has 0 symbols)
//   2      1   the symbol coded at this position, once coded
//   4      4   the placeholder of the next position; 0 until this one is
//              filled
//
// Ownership: owns its sub-allocator and through it all model memory.
// Thread use: one thread per object; objects share only constant tables.
// Invariants:
//  1. min_ctx_ is a suffix of (or equal to) max_ctx_; only the root context
//     (256 symbols) has a null suffix.
//  2. The frequency total of a multi-symbol context exceeds the sum of its
//     symbols' frequencies (the remainder is its escape count).
//  3. Every symbol of a context is a symbol of its suffix.
//  4. The order of min_ctx_ plus order_fall_ is the model order between
//     symbols.
//  5. found_ points into the state array (or the one state) of the context
//     the last symbol was coded in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/ppmd_allocator.h"
#include "base/ppmd_range_coder.h"

namespace vl {

class PpmModel {
 public:
  static constexpr int kEndOfData = -1;
  static constexpr int kCorrupt = -2;
  static constexpr int kMinOrder = 2;
  static constexpr int kMaxOrder = 16;
  static constexpr unsigned kBinRows = 128;
  static constexpr unsigned kBinColumns = 16;
  static constexpr unsigned kSeeRows = 43;
  static constexpr unsigned kSeeColumns = 8;

  // A model of the given order (2..16) in memory_mb megabytes (1..256);
  // null when the memory is not available or the parameters are out of range.
  static std::unique_ptr<PpmModel> Create(int order, int memory_mb);

  PpmModel(const PpmModel&) = delete;
  PpmModel& operator=(const PpmModel&) = delete;

  // Codes one byte (0..255), or with kEndOfData the end of data: an escape
  // from every context down to and through the root.
  void EncodeSymbol(PpmRangeEncoder& rc, int symbol);

  // Decodes one byte (0..255), kEndOfData after the escape through the root,
  // or kCorrupt when the input cannot be a sound stream.
  int DecodeSymbol(PpmRangeDecoder& rc);

  // True once an internal invariant was found broken; nothing coded after
  // that point is valid.
  bool broken() const { return broken_; }

 private:
  // Secondary escape estimation counter.
  struct See {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
  };

  struct Key {};
  static constexpr uint8_t kPeriodBitsForDummy = 7;

 public:
  PpmModel(Key, int order) : max_order_(order) {}

 private:
  void RestartModel();

  uint8_t* Ptr(uint32_t offset) const { return base_ + offset; }
  uint32_t Off(const uint8_t* p) const { return static_cast<uint32_t>(p - base_); }
  uint8_t* Suffix(const uint8_t* ctx) const;
  uint8_t* Stats(const uint8_t* ctx) const;
  // True when the successor reference names a placeholder, not a context.
  bool IsPlaceholder(uint32_t ref) const;

  // The state of `symbol` in a multi-symbol context; null (and broken_)
  // when the context lacks it.
  uint8_t* FindState(uint8_t* ctx, uint8_t symbol);

  uint16_t* BinSumm();
  See* MakeEscFreq(unsigned num_masked, uint32_t* esc_freq);
  static void SeeUpdate(See* see);

  void StartMasking();
  void Mask(uint8_t symbol) { char_mask_[symbol] = mask_gen_; }
  bool Masked(uint8_t symbol) const { return char_mask_[symbol] == mask_gen_; }

  // Escapes from the context min_ctx_ to the next suffix not wholly masked;
  // false after the root.
  bool NextSuffix();

  void Update1();
  void Update1_0();
  void Update2();
  void UpdateBin();
  void NextContext();
  void Rescale();
  uint8_t* CreateSuccessors(bool skip);
  void UpdateModel();

  PpmSubAllocator alloc_;
  uint8_t* base_ = nullptr;  // alloc_.Base(), constant after Create

  const int max_order_;
  uint8_t* min_ctx_ = nullptr;
  uint8_t* max_ctx_ = nullptr;
  uint8_t* found_ = nullptr;
  // The placeholder of the next symbol's position.
  uint32_t placeholder_ = 0;
  int order_fall_ = 0;
  unsigned num_masked_ = 0;
  unsigned init_esc_ = 0;
  unsigned prev_success_ = 0;
  bool broken_ = false;

  // A symbol is excluded from the current escape sequence when its entry
  // equals mask_gen_; a new sequence takes a new generation.
  uint8_t char_mask_[256] = {};
  uint8_t mask_gen_ = 0;

  uint16_t bin_summ_[kBinRows][kBinColumns] = {};
  See see_[kSeeRows][kSeeColumns] = {};
  // The root's escape is always 1; its counter absorbs updates unused.
  See dummy_see_ = {0, kPeriodBitsForDummy, 0};
};

}  // namespace vl
