// Arithmetic on typed values (base/tbl_value.h), as the SQL engine's
// operators and functions use it. Each operation leaves its result in the
// first operand a; b is never changed. "Null" below means a is cleared
// (ValueClear).
//
//   ValueAdd        a null operand leaves a as it is, unless null_takes_other:
//                   then a null a becomes a copy of b and a null b makes a
//                   null. Otherwise both meet in their common type: texts
//                   concatenate (an empty result is null), integers add
//                   wrapping in their width, Float and Currency as doubles,
//                   the date types add date-time numbers. Other types raise
//                   QTblException 2091 ('+').
//   ValueNegate     null stays null; integers negate wrapping, Float and
//                   Currency as doubles; other types raise 2089 ('-').
//   ValueMultiply   both numeric: in the common type, wrapping; else null.
//   ValueDivide     both numeric: Integer or AutoInc by Integer or AutoInc is
//                   32-bit division truncating toward zero, anything else is
//                   divided as Float; else null. Division by zero raises
//                   EDivByZero (integers) or EZeroDivide (Float), and the one
//                   quotient that does not fit, -2^31 / -1, EIntOverflow.
//   ValueAbs        null or non-numeric: null; Word unchanged; others made
//                   non-negative (the most negative integer stays as it is).
//   ValueCeiling, ValueFloor  null or non-numeric: null; integers unchanged;
//                   Float and Currency give an Integer (2093 when it does not
//                   fit 32 bits).
//   ValueMod        both numeric: as LargeInt, the remainder of truncating
//                   division (sign of a); by zero EDivByZero; else null.
//   ValueSign       null or non-numeric: null; else Integer -1, 0 or 1.
//   ValueRandom     integer_result: a as LargeInt becomes a number from 0 to
//                   n - 1, n being its low 32 bits (0 when n <= 0); else a
//                   Float in [0, 1).
//   ValuePower      both numeric: an integer a with a whole exponent gives
//                   the exact LargeInt power (EIntOverflow when it does not
//                   fit; a negative exponent gives the rounded fraction, 0 to
//                   a negative power EZeroDivide); otherwise the Float power
//                   (POWER(4, 0.5) is 2); else null.
//   ValueRound, ValueTruncate  a, b null, a not numeric or b not numeric:
//                   null. An integer a stays as it is. with_digits: n := b as
//                   Integer (at least 0) and a := a rounded (halves away from
//                   zero) or truncated to n decimals as a Float; else rounded
//                   (halves away from zero: -2.5 gives -3) or truncated as a
//                   LargeInt (2093 when it does not fit).
//   ValueBitAnd, ValueBitOr, ValueXor  either null or not an integer type:
//                   null; else in the common type's width.
//   ValueBitNot     every bit of a's width inverted.
//   ValueShl, ValueShr  as ValueBitAnd for nulls and types; the count is b in
//                   the common type. 16- and 32-bit values shift by the count
//                   modulo 32 (16-bit values keep their low 16 bits after the
//                   shift); LargeInt by 0 to 63, and to 0 for other counts.
//                   Shr is logical, but a SmallInt is widened with its sign
//                   first.
//   ValueToHex      a string (its bytes) or integer (4, 8 or 16 digits; a
//                   negative SmallInt 8) in upper-case hexadecimal; style
//                   (b as Integer when with_style) 1 prefixes "$", 2 prefixes
//                   "0x" and lower-cases it all. Other types: null.
//
// Operand pairs without a common type raise 2092 from the conversion.
//
// Thread use: changes a only; ValueRandom draws from the calling thread's
// generator.
#pragma once

#include "base/tbl_value.h"

namespace vl {

void ValueAdd(TQTblValue& a, const TQTblValue& b, bool null_takes_other);
void ValueNegate(TQTblValue& a);
void ValueMultiply(TQTblValue& a, const TQTblValue& b);
void ValueDivide(TQTblValue& a, const TQTblValue& b);
void ValueAbs(TQTblValue& a);
void ValueCeiling(TQTblValue& a);
void ValueFloor(TQTblValue& a);
void ValueMod(TQTblValue& a, const TQTblValue& b);
void ValueSign(TQTblValue& a);
void ValueRandom(TQTblValue& a, bool integer_result);
void ValuePower(TQTblValue& a, const TQTblValue& b);
void ValueRound(TQTblValue& a, const TQTblValue& b, bool with_digits);
void ValueTruncate(TQTblValue& a, const TQTblValue& b, bool with_digits);
void ValueBitAnd(TQTblValue& a, const TQTblValue& b);
void ValueBitOr(TQTblValue& a, const TQTblValue& b);
void ValueXor(TQTblValue& a, const TQTblValue& b);
void ValueShl(TQTblValue& a, const TQTblValue& b);
void ValueShr(TQTblValue& a, const TQTblValue& b);
void ValueBitNot(TQTblValue& a);
void ValueToHex(TQTblValue& a, const TQTblValue& b, bool with_style);

}  // namespace vl
