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

}  // namespace vl::value_bytes
