/*
 * Evaluates SQL operators and numeric functions on typed values, with the result replacing the
 * first operand. An operation screens its operands for nulls and unsuitable types, converts them
 * where needed, computes, and stores through a setter chosen by the result type. The second
 * operand is const, so conversions of it work on a copy. Integer results travel as unsigned 64-bit
 * patterns and are cut to the width of a when stored, which means a must already have the result
 * type at that point. Because a is converted in place, it can have changed type by the time a
 * later check raises an exception.
 */
#include "base/value_arithmetic.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "base/tbl_exception.h"
#include "base/value_bytes.h"
#include "base/value_convert.h"
#include "base/value_types.h"
#include "platform/math_error.h"

namespace vl {
namespace {

constexpr int32_t kErrNotNumericUnary = 2089;
constexpr int32_t kErrNotNumeric = 2091;
constexpr int32_t kErrConvertFailed = 2093;

// Doubles in [-2^63, 2^63) convert to int64 without undefined behaviour.
constexpr double kInt64Low = -9223372036854775808.0;
constexpr double kInt64High = 9223372036854775808.0;

[[noreturn]] void NotNumeric(int32_t code, const char* op) {
  throw QTblException::Fmt(code, {std::string(op)});
}

[[noreturn]] void CannotConvert(TFieldType from, TFieldType to) {
  throw QTblException::Fmt(kErrConvertFailed,
                           {std::string(FieldTypeToStr(from)), std::string(FieldTypeToStr(to))});
}

bool NumericOperand(const TQTblValue& v) { return !v.IsNull() && IsNumericType(v.FieldType()); }
bool IntegerOperand(const TQTblValue& v) { return !v.IsNull() && IsIntegerType(v.FieldType()); }

// Brings a and a copy of b to their common type (a first); returns the copy.
TQTblValue ToCommonType(TQTblValue& a, const TQTblValue& b) {
  TQTblValue other(b);
  // Values of equal type skip the lookup and keep their bytes. After this block a and the copy
  // share one type, which lets callers switch on a.FieldType() alone.
  if (a.FieldType() != other.FieldType()) {
    const TFieldType common = GetCommonType(a.FieldType(), other.FieldType());
    ConvertValue(a, common);
    ConvertValue(other, common);
  }
  return other;
}

TQTblValue Converted(const TQTblValue& v, TFieldType type) {
  TQTblValue copy(v);
  ConvertValue(copy, type);
  return copy;
}

// Wrapping integer arithmetic in a's width (the setter keeps the low bits).
uint64_t Bits(const TQTblValue& v) { return static_cast<uint64_t>(value_bytes::ReadInteger(v)); }

// Working on unsigned bits keeps overflow well defined, and storing drops what does not fit.
// SmallInt 32767 + 1 gives the bits 0x8000, which are stored as -32768.
void SetBits(TQTblValue& a, uint64_t bits) {
  SetIntegerOfType(a, a.FieldType(), static_cast<int64_t>(bits));
}

void SetFloatOfType(TQTblValue& a, TFieldType type, double x) {
  if (type == ftCurrency) {
    ValueSetCurrency(a, x);
  } else {
    ValueSetFloat(a, x);
  }
}

void SetDateOfType(TQTblValue& a, TFieldType type, double date_time) {
  if (type == ftDate) {
    ValueSetDate(a, date_time);
  } else if (type == ftTime) {
    ValueSetTime(a, date_time);
  } else {
    ValueSetDateTime(a, date_time);
  }
}

int64_t TruncToInt64(double x, TFieldType from) {
  const double t = std::trunc(x);
  // The condition is written as a negated range so that NaN, for which both comparisons are false,
  // is refused too. The upper bound is exclusive because 2^63 itself does not fit.
  if (!(t >= kInt64Low && t < kInt64High)) CannotConvert(from, ftLargeint);
  return static_cast<int64_t>(t);
}

// x rounded (halves away from zero) or truncated to n decimals; a number
// too large to have digits at that scale stays as it is.
double ScaledRound(double x, int32_t n, bool round) {
  // With x = -1.25 and n = 1, scaled is -12.5: rounding gives -13 and so -1.3, truncating gives
  // -12 and so -1.2.
  const double scale = std::pow(10.0, n);
  const double scaled = x * scale;
  // From 2^52 upward a double has no fraction bits, so there is nothing left to round. A large n
  // makes scale infinite; the product is then infinite, or NaN for x = 0, and x is returned
  // untouched.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return x;  // 2^52
  return (round ? std::round(scaled) : std::trunc(scaled)) / scale;
}

// Squares factor once per bit of the exponent and multiplies it into result where the bit is set.
// For 3^5 (binary 101) result becomes 3, factor goes to 9 and 81, and result ends as 3 * 81 = 243.
// Zero to the power 0 is 1.
int64_t ExactPower(int64_t base, int64_t exponent) {
  if (exponent == 0) return 1;
  if (exponent < 0) {
    if (base == 0) throw EZeroDivide();
    if (base == 1) return 1;
    // The lowest bit gives the parity of negative exponents as well, since they are in two's
    // complement: -3 & 1 is 1.
    if (base == -1) return (exponent & 1) != 0 ? -1 : 1;
    return 0;  // |1 / base^n| <= 1/2 rounds to 0 (a half to even)
  }
  int64_t result = 1;
  int64_t factor = base;
  auto e = static_cast<uint64_t>(exponent);
  for (;;) {
    if ((e & 1) != 0 && __builtin_mul_overflow(result, factor, &result)) throw EIntOverflow();
    e >>= 1;
    // Leaving before the next squaring matters: 2^62 fits, but its last factor is 2^32, and
    // squaring that once more would raise EIntOverflow for a valid result. While bits remain, the
    // square is still needed, so an overflow there is a real one.
    if (e == 0) break;
    if (__builtin_mul_overflow(factor, factor, &factor)) throw EIntOverflow();
  }
  return result;
}

double FloatPower(double base, double exponent) {
  // Settles exponent 0 and base 0 before std::pow, so that zero to a negative power raises
  // EZeroDivide instead of giving infinity.
  if (exponent == 0) return 1.0;
  if (base == 0) {
    if (exponent > 0) return 0.0;
    throw EZeroDivide();
  }
  return std::pow(base, exponent);
}

// b counts even when the caller rounds without digits: a null or non-numeric b still makes the
// result null.
bool RoundingOperands(const TQTblValue& a, const TQTblValue& b) {
  return !a.IsNull() && !b.IsNull() && IsNumericType(a.FieldType()) && IsNumericType(b.FieldType());
}

int32_t DigitsOf(const TQTblValue& b) {
  const int32_t n = ValueGetInteger(Converted(b, ftInteger));
  // Negative digit counts act as 0, so rounding 1234.5 to -2 digits gives 1235, not 1200.
  return n < 0 ? 0 : n;
}

template <class Op>
void BitOperation(TQTblValue& a, const TQTblValue& b, Op op) {
  if (!IntegerOperand(a) || !IntegerOperand(b)) {
    ValueClear(a);
    return;
  }
  const TQTblValue other = ToCommonType(a, b);
  // The operands are widened to 64 bits, but in a bitwise operation the low result bits depend on
  // the low operand bits alone, so cutting back to a's width loses nothing.
  SetBits(a, op(Bits(a), Bits(other)));
}

void Shift(TQTblValue& a, const TQTblValue& b, bool left) {
  if (!IntegerOperand(a) || !IntegerOperand(b)) {
    ValueClear(a);
    return;
  }
  // The type of the count helps choose the common type, so it can also decide the width in which a
  // is shifted.
  const TQTblValue other = ToCommonType(a, b);
  const int64_t count = value_bytes::ReadInteger(other);
  if (a.FieldType() == ftLargeint) {
    // C++ leaves a 64-bit shift by a negative count or by 64 and more undefined, so these counts
    // are handled before shifting.
    if (count < 0 || count > 63) {
      SetBits(a, 0);
      return;
    }
    const uint64_t v = Bits(a);
    SetBits(a, left ? v << count : v >> count);
    return;
  }
  // Masking maps 33 to 1 and -1 to 31, which keeps the shifts below defined.
  const unsigned c = static_cast<unsigned>(count) & 31;
  uint32_t v = 0;
  switch (a.FieldType()) {
    case ftSmallint:  // widened with its sign for Shr; Shl only keeps 16 bits
      // For -4 shifted right by 1, v is 0xFFFFFFFC and becomes 0x7FFFFFFE; its low 16 bits,
      // 0xFFFE, are stored as -2.
      v = static_cast<uint32_t>(static_cast<int32_t>(value_bytes::Read<int16_t>(a)));
      break;
    case ftWord:
      v = value_bytes::Read<uint16_t>(a);
      break;
    default:
      v = static_cast<uint32_t>(value_bytes::Read<int32_t>(a));
      break;
  }
  SetBits(a, left ? v << c : v >> c);
}

std::string HexDigits(uint64_t v, int digits) {
  char text[24];
  // The width is a minimum that pads with zeros and never cuts digits off. The buffer holds the 16
  // digits of a 64-bit number and the terminator.
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

void ValueAdd(TQTblValue& a, const TQTblValue& b, bool null_takes_other) {
  if (a.IsNull() || b.IsNull()) {
    if (!null_takes_other) return;
    if (a.IsNull()) {
      ValueCopy(b, a);
    } else {
      ValueClear(a);
    }
    return;
  }
  const TQTblValue other = ToCommonType(a, b);
  const TFieldType type = a.FieldType();
  switch (type) {
    case ftString:
      // The joined string is complete before the setter runs, so writing a cannot disturb the text
      // still being read from it.
      ValueSetString(a, std::string(ValueTextView(a)) + std::string(ValueTextView(other)));
      break;
    case ftWideString:
      ValueSetWideString(a, ValueGetWideString(a) + ValueGetWideString(other));
      break;
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
      SetBits(a, Bits(a) + Bits(other));
      break;
    case ftFloat:
    case ftCurrency:
      SetFloatOfType(a, type, ValueGetFloat(a) + ValueGetFloat(other));
      break;
    case ftDate:
    case ftTime:
    case ftDateTime:
      SetDateOfType(a, type, ValueGetDateTime(a) + ValueGetDateTime(other));
      break;
    default:
      NotNumeric(kErrNotNumeric, "+");
  }
}

void ValueNegate(TQTblValue& a) {
  if (a.IsNull()) return;
  const TFieldType type = a.FieldType();
  if (IsIntegerType(type)) {
    // Zero minus the bits wraps: SmallInt -32768 stays -32768, and Word 1 becomes 65535.
    SetBits(a, uint64_t{0} - Bits(a));
  } else if (type == ftFloat || type == ftCurrency) {
    SetFloatOfType(a, type, -ValueGetFloat(a));
  } else {
    NotNumeric(kErrNotNumericUnary, "-");
  }
}

void ValueMultiply(TQTblValue& a, const TQTblValue& b) {
  if (!NumericOperand(a) || !NumericOperand(b)) {
    ValueClear(a);
    return;
  }
  const TQTblValue other = ToCommonType(a, b);
  const TFieldType type = a.FieldType();
  if (IsIntegerType(type)) {
    // The low bits of a product are the same for signed and unsigned factors. SmallInt 300 * 300
    // is 90000, stored as 90000 - 65536 = 24464.
    SetBits(a, Bits(a) * Bits(other));
  } else if (type == ftFloat || type == ftCurrency) {
    SetFloatOfType(a, type, ValueGetFloat(a) * ValueGetFloat(other));
  } else {
    NotNumeric(kErrNotNumeric, "*");
  }
}

void ValueDivide(TQTblValue& a, const TQTblValue& b) {
  if (!NumericOperand(a) || !NumericOperand(b)) {
    ValueClear(a);
    return;
  }
  // The operands' own types decide, not their common type: Integer 7 / 2 is 3, while SmallInt 7 /
  // 2 takes the Float path and gives 3.5.
  const auto is32 = [](TFieldType t) { return t == ftInteger || t == ftAutoInc; };
  if (is32(a.FieldType()) && is32(b.FieldType())) {
    const int32_t x = ValueGetInteger(a);
    const int32_t y = ValueGetInteger(b);
    if (y == 0) throw EDivByZero();
    // This quotient, 2^31, does not fit in int32_t, and computing it would be undefined behaviour.
    if (x == std::numeric_limits<int32_t>::min() && y == -1) throw EIntOverflow();
    // Storing by a's type lets an AutoInc dividend stay AutoInc.
    SetBits(a, static_cast<uint64_t>(static_cast<int64_t>(x / y)));
    return;
  }
  ConvertValue(a, ftFloat);
  const double y = ValueGetFloat(Converted(b, ftFloat));
  if (y == 0) throw EZeroDivide();
  ValueSetFloat(a, ValueGetFloat(a) / y);
}

void ValueAbs(TQTblValue& a) {
  if (!NumericOperand(a)) {
    ValueClear(a);
    return;
  }
  const TFieldType type = a.FieldType();
  if (type == ftWord) return;
  if (type == ftFloat || type == ftCurrency) {
    SetFloatOfType(a, type, std::fabs(ValueGetFloat(a)));
  } else if (value_bytes::ReadInteger(a) < 0) {
    SetBits(a, uint64_t{0} - Bits(a));
  }
}

namespace {

void RoundToInteger(TQTblValue& a, double (*round)(double)) {
  if (!NumericOperand(a)) {
    ValueClear(a);
    return;
  }
  if (IsIntegerType(a.FieldType())) return;
  const double r = round(ValueGetFloat(a));
  // The limit applies to the rounded number: 2147483647.5 passes for floor but not for ceiling.
  // NaN fails the negated range as well.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) CannotConvert(a.FieldType(), ftInteger);
  ValueSetInteger(a, static_cast<int32_t>(r));
}

}  // namespace

void ValueCeiling(TQTblValue& a) { RoundToInteger(a, [](double x) { return std::ceil(x); }); }

void ValueFloor(TQTblValue& a) { RoundToInteger(a, [](double x) { return std::floor(x); }); }

void ValueMod(TQTblValue& a, const TQTblValue& b) {
  if (!NumericOperand(a) || !NumericOperand(b)) {
    ValueClear(a);
    return;
  }
  // Whatever the numeric types were, the remainder is a LargeInt. For -7 and 3 it is -1.
  ConvertValue(a, ftLargeint);
  const int64_t y = ValueGetLargeInt(Converted(b, ftLargeint));
  if (y == 0) throw EDivByZero();
  const int64_t x = ValueGetLargeInt(a);
  ValueSetLargeInt(a, y == -1 ? 0 : x % y);  // x % -1 is 0; computing it may trap
}

void ValueSign(TQTblValue& a) {
  if (!NumericOperand(a)) {
    ValueClear(a);
    return;
  }
  if (IsIntegerType(a.FieldType())) {
    const int64_t x = value_bytes::ReadInteger(a);
    ValueSetInteger(a, x < 0 ? -1 : (x > 0 ? 1 : 0));
  } else {
    const double x = ValueGetFloat(a);
    // NaN is neither below nor above zero and therefore gives 0.
    ValueSetInteger(a, x < 0 ? -1 : (x > 0 ? 1 : 0));
  }
}

void ValueRandom(TQTblValue& a, bool integer_result) {
  if (!integer_result) {
    ValueSetFloat(a, RandomUnit());
    return;
  }
  if (a.IsNull()) {
    ValueClear(a);
    return;
  }
  ConvertValue(a, ftLargeint);
  // The limit is the low 32 bits read as signed, so 2^32 + 6 acts as 6 and 2^31 becomes negative.
  const auto n = static_cast<int32_t>(static_cast<uint32_t>(ValueGetLargeInt(a)));
  ValueSetLargeInt(a, RandomBelow(n));
}

void ValuePower(TQTblValue& a, const TQTblValue& b) {
  if (!NumericOperand(a) || !NumericOperand(b)) {
    ValueClear(a);
    return;
  }
  // An integer base keeps the exact integer power only for a whole
  // exponent: POWER(4, 0.5) is 2, not 4 to the power 0.
  if (IsIntegerType(a.FieldType()) &&
      (IsIntegerType(b.FieldType()) ||
       std::trunc(ValueGetFloat(Converted(b, ftFloat))) == ValueGetFloat(Converted(b, ftFloat)))) {
    // A whole Float exponent such as 3.0 also arrives here, so the result type depends on the
    // exponent's value and not just on its type.
    ConvertValue(a, ftLargeint);
    const int64_t exponent = ValueGetLargeInt(Converted(b, ftLargeint));
    ValueSetLargeInt(a, ExactPower(ValueGetLargeInt(a), exponent));
    return;
  }
  ConvertValue(a, ftFloat);
  ValueSetFloat(a, FloatPower(ValueGetFloat(a), ValueGetFloat(Converted(b, ftFloat))));
}

void ValueRound(TQTblValue& a, const TQTblValue& b, bool with_digits) {
  if (!RoundingOperands(a, b)) {
    ValueClear(a);
    return;
  }
  if (IsIntegerType(a.FieldType())) return;  // already whole
  const double x = ValueGetFloat(a);
  if (with_digits) {
    // The result is a Float even when a was Currency.
    ValueSetFloat(a, ScaledRound(x, DigitsOf(b), true));
  } else {
    // The number is already whole here; TruncToInt64 adds the range check.
    ValueSetLargeInt(a, TruncToInt64(std::round(x), a.FieldType()));
  }
}

void ValueTruncate(TQTblValue& a, const TQTblValue& b, bool with_digits) {
  if (!RoundingOperands(a, b)) {
    ValueClear(a);
    return;
  }
  if (IsIntegerType(a.FieldType())) return;  // already whole
  const double x = ValueGetFloat(a);
  if (with_digits) {
    ValueSetFloat(a, ScaledRound(x, DigitsOf(b), false));
  } else {
    ValueSetLargeInt(a, TruncToInt64(x, a.FieldType()));
  }
}

void ValueBitAnd(TQTblValue& a, const TQTblValue& b) {
  BitOperation(a, b, [](uint64_t x, uint64_t y) { return x & y; });
}

void ValueBitOr(TQTblValue& a, const TQTblValue& b) {
  BitOperation(a, b, [](uint64_t x, uint64_t y) { return x | y; });
}

void ValueXor(TQTblValue& a, const TQTblValue& b) {
  BitOperation(a, b, [](uint64_t x, uint64_t y) { return x ^ y; });
}

void ValueShl(TQTblValue& a, const TQTblValue& b) { Shift(a, b, true); }

void ValueShr(TQTblValue& a, const TQTblValue& b) { Shift(a, b, false); }

void ValueBitNot(TQTblValue& a) {
  if (!IntegerOperand(a)) {
    ValueClear(a);
    return;
  }
  // Inverting the widened number and cutting it back gives Word 0 as 65535 and Integer 5 as -6.
  SetBits(a, ~Bits(a));
}

void ValueToHex(TQTblValue& a, const TQTblValue& b, bool with_style) {
  const TFieldType type = a.FieldType();
  if (a.IsNull() || !(IsStringType(type) || IsIntegerType(type))) {
    ValueClear(a);
    return;
  }
  const int32_t style = with_style ? ValueGetInteger(b) : 0;
  std::string digits;
  switch (type) {
    case ftString:
      // Just the bytes that ZStrByteLength counts are printed, not the whole buffer.
      digits = BufferToHexStr(a.Bytes().first(ZStrByteLength(a.Bytes(), false)));
      break;
    case ftWideString:
      digits = BufferToHexStr(a.Bytes().first(ZStrByteLength(a.Bytes(), true)));
      break;
    case ftSmallint:
      // Widening with the sign makes -1 print as FFFFFFFF, while 255 is padded to 00FF.
      digits = HexDigits(static_cast<uint32_t>(int32_t{value_bytes::Read<int16_t>(a)}), 4);
      break;
    case ftWord:
      digits = HexDigits(value_bytes::Read<uint16_t>(a), 4);
      break;
    case ftInteger:
    case ftAutoInc:
      digits = HexDigits(static_cast<uint32_t>(value_bytes::Read<int32_t>(a)), 8);
      break;
    default:
      digits = HexDigits(static_cast<uint64_t>(value_bytes::Read<int64_t>(a)), 16);
      break;
  }
  // Integer 255 gives $000000FF for style 1 and 0x000000ff for style 2; other styles add no
  // prefix.
  std::string text = (style == 1 ? "$" : style == 2 ? "0x" : "") + digits;
  if (style == 2) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  ValueSetString(a, text);
}

}  // namespace vl
