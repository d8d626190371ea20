/*
 * Orders two typed values and reports the outcome as a small result code. Nulls are settled first,
 * then ComparisonType picks one type, both values are converted to it in place, and their data is
 * compared as that type. The branches produce a negative, zero or positive number, which is turned
 * into a code at the very end. Converting changes the caller's values, so a caller that needs the
 * originals must pass copies.
 */
#include "base/value_compare.h"

#include <cmath>
#include <string_view>

#include "base/collation.h"
#include "base/tbl_exception.h"
#include "base/value_bytes.h"
#include "base/value_convert.h"
#include "base/value_types.h"

namespace vl {
namespace {

constexpr int32_t kErrInvalidTypeCast = 25;
constexpr int32_t kErrNotComparable = 28;

// Avoids subtraction, which could overflow for integers. With a NaN on either side both tests are
// false, so the pair counts as equal.
template <class T>
int ThreeWay(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsDateType(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

int CompareText(const TQTblValue& v1, const TQTblValue& v2, bool case_insensitive, bool partial) {
  const std::string_view s1 = ValueTextView(v1);
  const std::string_view s2 = ValueTextView(v2);
  const TCollation& collation = Collation();
  // The length comes from v2 alone, so the operands are not interchangeable: v1 "abcd" matches v2
  // "ab", the shorter text being the pattern.
  if (partial) return collation.CompareL(s1, s2, CharCount(s2), case_insensitive);
  return collation.Compare(s1, s2, case_insensitive);
}

int CompareWide(const TQTblValue& v1, const TQTblValue& v2, bool case_insensitive,
                bool partial) {
  // Copies: a borrowed record buffer need not be aligned for char16_t.
  const std::u16string w1 = ValueGetWideString(v1);
  const std::u16string w2 = ValueGetWideString(v2);
  const TCollation& collation = Collation();
  if (partial) return collation.CompareL(w1, w2, CharCount(w2), case_insensitive);
  return collation.Compare(w1, w2, case_insensitive);
}

}  // namespace

TFieldType ComparisonType(TFieldType a, TFieldType b) {
  // These tests must precede GetCommonType, as they override its answer. They cover ftString only;
  // other text types meeting a date go through the general rule.
  if (a == ftString && IsDateType(b)) return b;
  if (b == ftString && IsDateType(a)) return a;
  return GetCommonType(a, b);
}

uint8_t CompareValues(TQTblValue& v1, TQTblValue& v2, bool case_insensitive, bool partial) {
  if (v1.IsNull() && v2.IsNull()) return kCompareBothNull;
  if (v1.IsNull()) return kCompareFirstNull;
  if (v2.IsNull()) return kCompareSecondNull;

  const TFieldType common = ComparisonType(v1.FieldType(), v2.FieldType());
  // Raised before any conversion, so both values are still as the caller passed them.
  if (common == ftUnknown) throw QTblException(kErrInvalidTypeCast);
  if (v1.FieldType() != common) ConvertValue(v1, common);
  if (v2.FieldType() != common) ConvertValue(v2, common);
  // A conversion may give null (a text that narrows to nothing).
  if (v1.IsNull() || v2.IsNull()) {
    return v1.IsNull() ? (v2.IsNull() ? kCompareBothNull : kCompareFirstNull)
                       : kCompareSecondNull;
  }

  int r = 0;
  switch (common) {
    case ftString:
      r = CompareText(v1, v2, case_insensitive, partial);
      break;
    case ftWideString:
      r = CompareWide(v1, v2, case_insensitive, partial);
      break;
    case ftSmallint:
      r = ThreeWay(value_bytes::Read<int16_t>(v1), value_bytes::Read<int16_t>(v2));
      break;
    case ftInteger:
    case ftAutoInc:
      r = ThreeWay(value_bytes::Read<int32_t>(v1), value_bytes::Read<int32_t>(v2));
      break;
    case ftLargeint:
      r = ThreeWay(value_bytes::Read<int64_t>(v1), value_bytes::Read<int64_t>(v2));
      break;
    case ftWord:
      r = ThreeWay(value_bytes::Read<uint16_t>(v1), value_bytes::Read<uint16_t>(v2));
      break;
    case ftBoolean:
      // Any non-zero byte counts as true, so 1 and 255 are equal.
      r = ThreeWay(value_bytes::Read<uint8_t>(v1) != 0, value_bytes::Read<uint8_t>(v2) != 0);
      break;
    case ftFloat:
    case ftCurrency:
      r = ThreeWay(value_bytes::Read<double>(v1), value_bytes::Read<double>(v2));
      break;
    case ftDate:
      // Day numbers 0 and -5 both become 1 and compare equal to day 1.
      r = ThreeWay(std::max(value_bytes::Read<int32_t>(v1), 1),
                   std::max(value_bytes::Read<int32_t>(v2), 1));
      break;
    case ftTime:
      r = ThreeWay(value_bytes::Read<int32_t>(v1), value_bytes::Read<int32_t>(v2));
      break;
    case ftDateTime:
      // Fractions of a millisecond do not separate values: 999.6 and 1000.4 both round to 1000 and
      // are equal.
      r = ThreeWay(std::round(value_bytes::Read<double>(v1)),
                   std::round(value_bytes::Read<double>(v2)));
      break;
    default:
      throw QTblException(kErrNotComparable);
  }
  // The sign of r is all that counts, so the collation may return any magnitude.
  return r == 0 ? kCompareEqual : (r > 0 ? kCompareGreater : kCompareLess);
}

}  // namespace vl
