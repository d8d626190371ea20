// TBitsArray: one flag byte per record, the result of filters and searches
// (0 = false, any other value = true). The search parser keeps a stack of
// them and combines them with AndBits, OrBits and NotBits.
//
// Ownership: owns its flags; not copyable, movable.
// Thread use: none; used under the lock of its owner.
//
// Indexes are checked: a bad index, or combining with an array shorter than
// this one, is a programming error and raises EInternalError.
//
// Pointer invalidation: SetCount may move the flags.
#pragma once

#include <cstdint>
#include <vector>

namespace vl {

class TBitsArray {
 public:
  // count entries, all 0.
  explicit TBitsArray(int32_t count);
  TBitsArray(const TBitsArray&) = delete;
  TBitsArray& operator=(const TBitsArray&) = delete;
  // The moved-from array is empty.
  TBitsArray(TBitsArray&&) noexcept = default;
  TBitsArray& operator=(TBitsArray&&) noexcept = default;

  int32_t Count() const { return static_cast<int32_t>(flags_.size()); }

  // Entries are kept up to the smaller count; new entries are 0.
  void SetCount(int32_t count);
  void SetBit(int32_t index, uint8_t value);
  // Any non-zero value means true.
  uint8_t GetBit(int32_t index) const;
  void Fill(uint8_t value);
  // Zero entries become 1, non-zero entries 0.
  void NotBits();
  // Entry i := entry i bitwise-and other's entry i, for every entry of this
  // array; other must have at least as many entries. Two true entries whose
  // bytes share no bit give 1, so the result is true exactly when both are.
  void AndBits(const TBitsArray& other);
  // The same with bitwise or.
  void OrBits(const TBitsArray& other);

 private:
  void CheckIndex(const char* method, int32_t index) const;
  void CheckOther(const char* method, const TBitsArray& other) const;

  std::vector<uint8_t> flags_;
};

}  // namespace vl
