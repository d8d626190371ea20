// Comparison of typed values (base/tbl_value.h).
//
// CompareValues(v1, v2, case_insensitive, partial) brings both values to
// their common type (base/value_types.h; a String meeting a Date, Time or
// DateTime takes the date type, so the text is parsed, not the date
// printed), converting them in place: they stay converted after the call.
// Then:
//   String      the collating compares (base/collation.h); with partial only
//               as many characters of v1 as v2 has take part
//   WideString  the same on UTF-16
//   integers    numerically (Word unsigned); Boolean: true is greater
//   Float, Currency  numerically
//   Date        day numbers, each below 1 taken as 1
//   Time        milliseconds of the day
//   DateTime    whole milliseconds
//
// Results (TCompareResult): 0 equal, 1 v1 greater, 2 v1 less, 3 only v1
// null, 4 only v2 null, 5 both null. No common type raises QTblException 25;
// a common type without an order (Memo) raises 28; conversions raise as
// ConvertValue does.
//
// Thread use: changes the two values given, nothing else.
#pragma once

#include <cstdint>

#include "base/tbl_value.h"

namespace vl {

inline constexpr uint8_t kCompareEqual = 0;
inline constexpr uint8_t kCompareGreater = 1;
inline constexpr uint8_t kCompareLess = 2;
inline constexpr uint8_t kCompareFirstNull = 3;
inline constexpr uint8_t kCompareSecondNull = 4;
inline constexpr uint8_t kCompareBothNull = 5;

uint8_t CompareValues(TQTblValue& v1, TQTblValue& v2, bool case_insensitive, bool partial);

// The type that CompareValues brings values of types a and b to: their
// common type, but the date type when a String meets a date type; ftUnknown
// when they have none. Values already of this type are not changed by
// CompareValues.
TFieldType ComparisonType(TFieldType a, TFieldType b);

}  // namespace vl
