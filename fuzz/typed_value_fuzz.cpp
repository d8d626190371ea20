// Typed values made from arbitrary bytes, as record fields and SQL literals
// give them: byte 0 picks the first value's type, byte 1 the second's, byte
// 2 the operation; the rest is split between the two values' data. Every
// conversion, compare and arithmetic operation must either work or raise the
// engine's own exceptions; nothing may crash or trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/tbl_value.h"
#include "base/value_arithmetic.h"
#include "base/value_compare.h"
#include "base/value_convert.h"
#include "platform/exception.h"

namespace {

vl::TFieldType TypeOf(uint8_t byte) {
  return static_cast<vl::TFieldType>(byte % 27);  // every code the engine meets, and a few more
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const vl::TFieldType type_a = TypeOf(data[0]);
  const vl::TFieldType type_b = TypeOf(data[1]);
  const uint8_t operation = data[2];
  const std::span<const uint8_t> rest(data + 3, size - 3);
  const size_t split = rest.size() / 2;
  try {
    vl::TQTblValue a;
    vl::TQTblValue b;
    vl::ValueSetData(a, type_a, rest.first(split));
    vl::ValueSetRef(b, type_b, rest.subspan(split));
    switch (operation % 24) {
      case 0: vl::ConvertValue(a, type_b); break;
      case 1: vl::CompareValues(a, b, operation & 32, operation & 64); break;
      case 2: vl::ValueAdd(a, b, operation & 32); break;
      case 3: vl::ValueNegate(a); break;
      case 4: vl::ValueMultiply(a, b); break;
      case 5: vl::ValueDivide(a, b); break;
      case 6: vl::ValueAbs(a); break;
      case 7: vl::ValueCeiling(a); break;
      case 8: vl::ValueFloor(a); break;
      case 9: vl::ValueMod(a, b); break;
      case 10: vl::ValueSign(a); break;
      case 11: vl::ValuePower(a, b); break;
      case 12: vl::ValueRound(a, b, operation & 32); break;
      case 13: vl::ValueTruncate(a, b, operation & 32); break;
      case 14: vl::ValueBitAnd(a, b); break;
      case 15: vl::ValueBitOr(a, b); break;
      case 16: vl::ValueXor(a, b); break;
      case 17: vl::ValueShl(a, b); break;
      case 18: vl::ValueShr(a, b); break;
      case 19: vl::ValueBitNot(a); break;
      case 20: vl::ValueToHex(a, b, operation & 32); break;
      case 21: (void)vl::ValueToVariant(a); break;
      case 22: (void)vl::ValueGetString(a); (void)vl::ValueGetWideString(b); break;
      default: vl::ValueRandom(a, operation & 32); break;
    }
  } catch (const vl::Exception&) {
  }
  return 0;
}
