// Raw reads of a typed value's data bytes, for the files that implement the
// typed values (tbl_value, value_convert, value_arithmetic). Other code reads
// values through the getters of base/tbl_value.h.
//
// Each reader requires a non-null value of a type at least sizeof(T) wide,
// which the invariants of TQTblValue guarantee for the fixed-width types.
//
// Thread use: pure functions.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/tbl_value.h"

namespace vl::value_bytes {

static_assert(std::endian::native == std::endian::little,
              "value data is little-endian and read in place");

template <class T>
T Read(const TQTblValue& value) {
  T result{};
  std::memcpy(&result, value.Data(), sizeof(T));
  return result;
}

// The number of an integer-typed value (SmallInt widened with its sign,
// Word without; Integer, AutoInc and LargeInt as they are).
inline int64_t ReadInteger(const TQTblValue& value) {
  switch (value.FieldType()) {
    case ftSmallint: return Read<int16_t>(value);
    case ftWord: return Read<uint16_t>(value);
    case ftInteger:
    case ftAutoInc: return Read<int32_t>(value);
    default: return Read<int64_t>(value);  // ftLargeint
  }
}

}  // namespace vl::value_bytes

namespace vl {

// Changes only a value's type code, keeping its bytes (owned or borrowed):
// the relabellings of the conversions (Integer and AutoInc, String and Memo).
// The new type must have no larger fixed width than the data holds.
class TQTblValueAccess {
 public:
  static void Relabel(TQTblValue& value, TFieldType type) { value.field_type_ = type; }
};

// Stores n in an integer type, keeping its low 16 or 32 bits in two's
// complement (LargeInt: all 64).
inline void SetIntegerOfType(TQTblValue& value, TFieldType type, int64_t n) {
  const auto bits = static_cast<uint64_t>(n);
  switch (type) {
    case ftSmallint:
      ValueSetSmallInt(value, static_cast<int16_t>(static_cast<uint16_t>(bits)));
      break;
    case ftWord:
      ValueSetWord(value, static_cast<uint16_t>(bits));
      break;
    case ftInteger:
    case ftAutoInc:
      ValueSetInteger(value, static_cast<int32_t>(static_cast<uint32_t>(bits)));
      TQTblValueAccess::Relabel(value, type);
      break;
    default:
      ValueSetLargeInt(value, n);
      break;
  }
}

}  // namespace vl
