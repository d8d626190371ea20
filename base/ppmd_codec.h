// The block coder of compression types 2 and 3: one block of input coded with
// a fresh context model of the given order and memory (a PPM model with
// information inheritance, variant G) through a carry-less range coder.
//
// Stream of one block (all that these entry points read and write):
//   offset 0, 4 bytes: header word, 32-bit little-endian:
//                      0x6000 + (memory_mb - 1) * 16 + (order - 1)
//                      (bits 0-3 order - 1, bits 4-11 memory - 1, bits 12 and
//                      up the variant number 6)
//   offset 4, rest:    the range-coded symbols, then the end-of-data escape
//                      coded down to the root context, then the 4 flush bytes
//                      of the coder's low, most significant first.
//
// Ownership: the caller owns every buffer; each call builds its own model in
// memory_mb megabytes of its own (a thread may keep that memory, zeroed, for
// its next call: see base/ppmd_allocator.h).
// Thread use: no shared mutable state; any number of calls may run at once.
// Input is untrusted: decoding arbitrary bytes fails (returns 0) and never
// reads or writes outside the given buffers. A block decodes only when its
// end-of-data escape comes exactly where its last 4 bytes hold the coder's
// final low, so a cut, padded or damaged block is refused rather than
// decoded to other bytes (a change that decodes to the same bytes passes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vl {

// Model parameters accepted by the coder (those the header word can carry).
inline constexpr int kPpmMinOrder = 2;
inline constexpr int kPpmMaxOrder = 16;
inline constexpr int kPpmMinMemoryMb = 1;
inline constexpr int kPpmMaxMemoryMb = 256;

// Codes one block: writes the 4-byte little-endian header word
// (0x6000 + (memory_mb - 1) * 16 + (order - 1)) and the range-coded data,
// ending with the end-of-data escape and the 4 flush bytes. Returns the bytes
// written (header word included), or 0 on failure (bad parameters, model
// memory not available, output would not fit); never writes past
// out_capacity.
size_t PPMEncodeBlock(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_capacity,
                      int order, int memory_mb);

// Decodes one block (header word first; order and memory come from it; a word
// that does not name variant G fails). Returns the bytes produced, or 0 on
// failure; never writes past out_capacity, and producing more than
// out_capacity is a failure.
size_t PPMDecodeBlock(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_capacity);

}  // namespace vl
