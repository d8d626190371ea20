// The carry-less range coder under the block coder of compression types 2
// and 3. The interval is a 32-bit low and range; a byte is shifted out when the
// top byte of low is settled (low and low + range agree in it) or, failing
// that, when range has dropped below 2^15, in which case range is cut back to
// the distance from low to the next 2^15 boundary, so that no carry can ever
// reach bytes already written.
//
//   encoder: low = 0, range = 0xFFFFFFFF; per symbol (start, size, total):
//            range /= total; low += start * range; range *= size; normalise.
//            Finish: the 4 bytes of low, most significant first.
//   decoder: low = 0, range = 0xFFFFFFFF, code = the first 4 bytes; mirrors
//            the encoder and reads one byte per byte the encoder wrote, so a
//            sound stream is consumed exactly to its end.
//
// Ownership: both coders borrow their buffer; it must outlive them.
// Thread use: one thread per object.
// Invariants:
//  1. The encoder never writes at or past its capacity; the first write that
//     would do so clears ok() and nothing more is written.
//  2. The decoder never reads at or past its input size; a read past it
//     yields 0 and clears ok(). Every normalisation step reads a byte, so a
//     decoder fed damaged input stops after at most its input size steps.
//  3. After normalisation range >= 2^15, so totals up to 2^15 always leave a
//     nonzero quotient; a larger total that would not is refused (ok() false)
//     rather than divided by.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vl {

class PpmRangeEncoder {
 public:
  PpmRangeEncoder(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}

  // Codes the sub-interval [start, start + size) of [0, total).
  // REQUIRES: size > 0, start + size <= total.
  void Encode(uint32_t start, uint32_t size, uint32_t total) {
    if (range_ < total) {
      ok_ = false;
      return;
    }
    range_ /= total;
    low_ += start * range_;
    range_ *= size;
    Normalize();
  }

  // As Encode with total = 2^shift.
  void EncodeShift(uint32_t start, uint32_t size, int shift) {
    range_ >>= shift;
    low_ += start * range_;
    range_ *= size;
    Normalize();
  }

  // Writes the 4 bytes of low, most significant first.
  void Flush();

  bool ok() const { return ok_; }
  size_t size() const { return pos_; }

 private:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBot = 1u << 15;

  void Put(uint8_t byte) {
    if (pos_ >= capacity_) {
      ok_ = false;
      return;
    }
    out_[pos_++] = byte;
  }

  void Normalize() {
    while (ok_) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBot) return;
        range_ = (0u - low_) & (kBot - 1);
      }
      Put(static_cast<uint8_t>(low_ >> 24));
      low_ <<= 8;
      range_ <<= 8;
    }
  }

  uint8_t* out_;
  size_t capacity_;
  size_t pos_ = 0;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  bool ok_ = true;
};

class PpmRangeDecoder {
 public:
  // Reads the first 4 bytes into code (ok() false when there are fewer).
  PpmRangeDecoder(const uint8_t* in, size_t size);

  // The count in [0, total) that the next symbol's sub-interval holds; a
  // value >= total means the input is not a sound stream. Narrows range by
  // total, as the encoder did; Decode must follow.
  uint32_t GetThreshold(uint32_t total) {
    if (range_ < total) {
      ok_ = false;
      return total;
    }
    range_ /= total;
    return (code_ - low_) / range_;
  }

  // As GetThreshold with total = 2^shift.
  uint32_t GetThresholdShift(int shift) {
    range_ >>= shift;
    if (range_ == 0) {  // only after a failed read left normalisation unfinished
      ok_ = false;
      return 1u << shift;
    }
    return (code_ - low_) / range_;
  }

  // Removes the sub-interval [start, start + size) found by the threshold.
  void Decode(uint32_t start, uint32_t size) {
    low_ += start * range_;
    range_ *= size;
    Normalize();
  }

  bool ok() const { return ok_; }
  // True when the input is consumed exactly and its last 4 bytes are the
  // encoder's final low, as its flush wrote them: after the last symbol, a
  // sound stream ends here and nowhere else.
  bool AtEnd() const { return ok_ && pos_ == size_ && code_ == low_; }
  // Bytes read so far.
  size_t consumed() const { return pos_; }

 private:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBot = 1u << 15;

  uint8_t Next() {
    if (pos_ >= size_) {
      ok_ = false;
      return 0;
    }
    return in_[pos_++];
  }

  void Normalize() {
    while (ok_) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBot) return;
        range_ = (0u - low_) & (kBot - 1);
      }
      code_ = (code_ << 8) | Next();
      low_ <<= 8;
      range_ <<= 8;
    }
  }

  const uint8_t* in_;
  size_t size_;
  size_t pos_ = 0;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint32_t code_ = 0;
  bool ok_ = true;
};

}  // namespace vl
