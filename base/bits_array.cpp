/*
 * Stores one byte per entry and combines arrays entry by entry. Index and length checks run before
 * a flag is touched, so a refused call changes nothing. Bytes are kept as given rather than
 * reduced to 0 or 1, which AndBits has to allow for.
 */
#include "base/bits_array.h"

#include <algorithm>
#include <string>

#include "platform/exception.h"

namespace vl {

TBitsArray::TBitsArray(int32_t count) { SetCount(count); }

void TBitsArray::CheckIndex(const char* method, int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw EInternalError(std::string("TBitsArray.") + method + " - index out of range, index = " +
                         std::to_string(index) + ", count = " + std::to_string(Count()));
  }
}

void TBitsArray::CheckOther(const char* method, const TBitsArray& other) const {
  // A longer array is accepted, and its surplus entries are ignored.
  if (other.Count() < Count()) {
    throw EInternalError(std::string("TBitsArray.") + method +
                         " - other array too short, count = " + std::to_string(Count()) +
                         ", other count = " + std::to_string(other.Count()));
  }
}

void TBitsArray::SetCount(int32_t count) {
  // A negative count is out of range for any array, so CheckIndex throws here and the cast below
  // never sees it.
  if (count < 0) CheckIndex("SetCount", count);
  flags_.resize(static_cast<size_t>(count), 0);
}

void TBitsArray::SetBit(int32_t index, uint8_t value) {
  CheckIndex("SetBit", index);
  flags_[static_cast<size_t>(index)] = value;
}

uint8_t TBitsArray::GetBit(int32_t index) const {
  CheckIndex("GetBit", index);
  return flags_[static_cast<size_t>(index)];
}

void TBitsArray::Fill(uint8_t value) { std::fill(flags_.begin(), flags_.end(), value); }

void TBitsArray::NotBits() {
  // Applying this twice keeps the truth but not the byte: 5 becomes 0, then 1.
  for (uint8_t& flag : flags_) flag = flag == 0 ? 1 : 0;
}

void TBitsArray::AndBits(const TBitsArray& other) {
  CheckOther("AndBits", other);
  for (size_t i = 0; i < flags_.size(); ++i) {
    // Two true entries whose bytes share no bit (2 and 1) must stay true.
    const uint8_t both = flags_[i] & other.flags_[i];
    // For example, 6 and 3 give 2, stored as it is, while 0 and 5 give 0.
    flags_[i] = (both == 0 && flags_[i] != 0 && other.flags_[i] != 0) ? 1 : both;
  }
}

void TBitsArray::OrBits(const TBitsArray& other) {
  CheckOther("OrBits", other);
  // No correction is needed here, since a bit set on either side survives.
  for (size_t i = 0; i < flags_.size(); ++i) flags_[i] |= other.flags_[i];
}

}  // namespace vl
