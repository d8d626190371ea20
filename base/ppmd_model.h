// The context model of the block coder of compression types 2 and 3: PPM with
// information inheritance, variant G. It predicts each byte from the contexts
// of up to `order` preceding bytes, codes it in the longest context that has
// seen it (escaping to shorter contexts otherwise), and adapts:
//
//  - contexts with one symbol ("binary" contexts) code hit or miss against an
//    adaptive probability chosen by the symbol's frequency, the previous
//    outcome, the size of the shorter context, the high bits of the symbols
//    involved and the current run of hits;
//  - escapes from contexts whose symbols were partly excluded by longer ones
//    are estimated by secondary escape estimation (SEE): adaptive counters
//    chosen by the number of symbols left and the context's shape;
//  - a new context inherits its first symbol's frequency from the shorter
//    context (information inheritance);
//  - when the model memory is used up, the model restarts from scratch.
//
// Encoder and decoder run the same updates on the same symbols, so each call
// of DecodeSymbol mirrors the EncodeSymbol that produced the stream.
//
// Memory layout inside the sub-allocator's heap (offsets, see
// base/ppmd_allocator.h; all fields in host order, written with memcpy):
//
//   context (one 12-byte unit)         state (6 bytes; arrays of them in units)
//   offset size                        offset size
//   0      2   symbol count            0      1   symbol
//   2      2   frequency total (*)     1      1   frequency
//   4      4   state array (*)         2      4   successor: a context, or a
//   8      4   suffix (shorter ctx)               text offset (not yet built)
//   (*) with one symbol, offsets 2..7 hold that symbol's state instead.
//
// Ownership: owns its sub-allocator and through it all model memory.
// Thread use: one thread per object; objects share only constant tables.
// Invariants:
//  1. min_context_ is a suffix of (or equal to) max_context_; only the root
//     context (256 symbols) has a null suffix.
//  2. The frequency total of a multi-symbol context exceeds the sum of its
//     symbols' frequencies (the remainder is its escape count).
//  3. found_state_ points into the state array (or the one state) of
//     min_context_ between symbols.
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
  static constexpr int kMaxOrder = 16;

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

 private:
  // Secondary escape estimation counter.
  struct See {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
  };

  explicit PpmModel(int order) : max_order_(order) {}

  void RestartModel();

  // Field access; c a context, s a state, both as pointers into the heap.
  uint8_t* Ptr(uint32_t offset) const { return base_ + offset; }
  uint32_t Off(const uint8_t* p) const { return static_cast<uint32_t>(p - base_); }

  uint16_t* BinSummFor(const uint8_t* c);
  See* MakeEscFreq(unsigned num_masked, uint32_t* esc_freq);
  static void SeeUpdate(See* see);

  void NewMaskGeneration();
  void Mask(uint8_t symbol) { char_mask_[symbol] = mask_gen_; }
  bool Masked(uint8_t symbol) const { return char_mask_[symbol] == mask_gen_; }

  void Update1();
  void Update1_0();
  void Update2();
  void UpdateBin();
  void NextContext();
  void Rescale();
  uint32_t CreateSuccessors(bool skip);
  void UpdateModel();

  PpmSubAllocator alloc_;
  uint8_t* base_ = nullptr;  // alloc_.Base(), constant after Create

  const int max_order_;
  uint32_t min_context_ = 0;
  uint32_t max_context_ = 0;
  uint32_t found_state_ = 0;
  int order_fall_ = 0;
  int init_esc_ = 0;
  int32_t run_length_ = 0;
  int32_t init_rl_ = 0;
  unsigned prev_success_ = 0;
  unsigned hi_bits_flag_ = 0;

  // A symbol is excluded from the current escape sequence when its entry
  // equals mask_gen_; a new sequence takes a new generation.
  uint8_t char_mask_[256] = {};
  uint8_t mask_gen_ = 0;

  uint16_t bin_summ_[128][64] = {};
  See see_[25][16] = {};
  See dummy_see_ = {};
};

}  // namespace vl
