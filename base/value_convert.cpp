/*
 * Changes a typed value in place to another field type, and turns typed values into platform
 * variants. ConvertValue settles null values and equal types itself, then Convert picks a path by
 * the source type: text goes through FromString, while integers, floats and dates share
 * SetFromNumber. A pair without a conversion leaves the value as it was, and ConvertValue notices
 * this afterwards by comparing types. Failures inside travel as ConversionFailed and get their
 * error code and type names in ConvertValue alone.
 */
#include "base/value_convert.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/tbl_exception.h"
#include "base/value_bytes.h"
#include "base/value_types.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace vl {
namespace {

// Raised when Convert returned normally but the value does not have the target type; 2093 is
// raised when a conversion was tried and threw.
constexpr int32_t kErrNoConversion = 2092;
constexpr int32_t kErrConvertFailed = 2093;

[[noreturn]] void Fail(int32_t code, TFieldType from, TFieldType to) {
  throw QTblException::Fmt(code, {std::string(FieldTypeToStr(from)), std::string(FieldTypeToStr(to))});
}

// Raised inside a conversion; turned into 2093 with the names of the moment.
struct ConversionFailed {};

// x rounded to the nearest whole number, halves to even; a number outside
// 64 bits cannot be converted.
int64_t RoundHalfEven(double x) {
  // Written as a negated range test so that NaN, for which both comparisons are false, is rejected
  // too. The upper bound is excluded because 2^63 itself does not fit int64_t.
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) throw ConversionFailed{};
  double r = std::round(x);
  // std::round moves halves away from zero, so exact halves are redone on x / 2: 2.5 gives
  // round(1.25) = 1 and then 2, while 3.5 gives round(1.75) = 2 and then 4.
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) throw ConversionFailed{};
  return static_cast<int64_t>(r);
}

bool IsDateType(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

// Sets a date type from a date-time number; a number outside the calendar
// fails the conversion.
void SetDateOfType(TQTblValue& value, TFieldType target, double date_time) {
  try {
    // Called only for the exception it raises; the result is dropped. It runs before the setters,
    // so a rejected number leaves the value unchanged.
    DateTimeToTimeStamp(date_time);
  } catch (const Exception&) {
    throw ConversionFailed{};
  }
  if (target == ftDate) {
    ValueSetDate(value, date_time);
  } else if (target == ftTime) {
    ValueSetTime(value, date_time);
  } else {
    ValueSetDateTime(value, date_time);
  }
}

// The conversions that read a number: integers, Boolean, Float and
// Currency targets, and the date types when date_ok.
bool SetFromNumber(TQTblValue& value, TFieldType target, double number, bool date_ok) {
  if (IsIntegerType(target)) {
    SetIntegerOfType(value, target, RoundHalfEven(number));
  } else if (target == ftBoolean) {
    ValueSetBoolean(value, number != 0);
  } else if (target == ftFloat) {
    ValueSetFloat(value, number);
  } else if (target == ftCurrency) {
    ValueSetCurrency(value, number);
  } else if (IsDateType(target)) {
    // Throwing makes this pair a failed conversion (2093); returning false would report it as a
    // missing one (2092).
    if (!date_ok) throw ConversionFailed{};
    SetDateOfType(value, target, number);
  } else {
    // Nothing has been written at this point. Convert ignores the result, since ConvertValue sees
    // the unchanged type.
    return false;
  }
  return true;
}

// Expects target to be String or WideString; anything but WideString is stored as String.
void SetText(TQTblValue& value, TFieldType target, const std::string& text) {
  if (target == ftWideString) {
    ValueSetWideString(value, Utf8ToUtf16(text));
  } else {
    ValueSetString(value, text);
  }
}

// The stored length is exactly text.size(), without a terminator. Both callers pass a string of
// their own rather than a view into value, so the bytes stay readable while value is rewritten.
void SetMemo(TQTblValue& value, TFieldType target, std::string_view text) {
  ValueSetData(value, target, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// Compares the whole text, folding ASCII letters only: "TRUE" matches, "true " and "1" do not.
// Text that does not match becomes False in FromString and is not an error.
bool EqualsTrue(std::string_view text) {
  constexpr std::string_view kTrue = "true";
  if (text.size() != kTrue.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kTrue[i]) return false;
  }
  return true;
}

void FromString(TQTblValue& value, TFieldType target) {
  // Copied before any setter runs, because the view refers to the value that the setters below
  // rewrite.
  const std::string text(ValueTextView(value));
  try {
    switch (target) {
      case ftSmallint:
      case ftWord:
      case ftInteger:
      case ftAutoInc:
        SetIntegerOfType(value, target, StrToInt(text));
        return;
      case ftLargeint:
        ValueSetLargeInt(value, StrToInt64(text));
        return;
      case ftBoolean:
        ValueSetBoolean(value, EqualsTrue(text));
        return;
      case ftFloat:
        ValueSetFloat(value, StrToFloat(text));
        return;
      case ftCurrency:
        ValueSetCurrency(value, StrToFloat(text));
        return;
      case ftDate:
        SetDateOfType(value, target, StrToDate(text));
        return;
      case ftTime:
        SetDateOfType(value, target, StrToTime(text));
        return;
      case ftDateTime:
        SetDateOfType(value, target, StrToDateTime(text));
        return;
      case ftMemo:
      case ftFmtMemo:
        SetMemo(value, target, text);
        return;
      case ftWideString:
        SetText(value, target, text);
        return;
      default:
        return;
    }
  } catch (const QTblException&) {
    // Caught ahead of the general handler so that a table exception reaches the caller with its
    // own code.
    throw;
  } catch (const Exception&) {
    // Parser errors end up here. ConversionFailed has no base class, so one thrown by
    // SetDateOfType passes both handlers unchanged.
    throw ConversionFailed{};
  }
}

// Each case reads the source into a local before it writes, since the setters replace the content
// and type of the same value. A case that finds no match for target returns without a change.
void Convert(TQTblValue& value, TFieldType target) {
  const TFieldType source = value.FieldType();
  switch (source) {
    case ftString:
      FromString(value, target);
      return;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
      const int64_t n = value_bytes::ReadInteger(value);
      if (IsStringType(target)) {
        SetText(value, target, IntToStr(n));
      } else if (IsIntegerType(target)) {
        // Stays in 64-bit integers; by way of double, 9007199254740993 would become
        // 9007199254740992.
        SetIntegerOfType(value, target, n);
      } else {
        SetFromNumber(value, target, static_cast<double>(n), true);
      }
      return;
    }
    case ftBoolean: {
      const bool flag = ValueGetBoolean(value);
      if (IsStringType(target)) {
        SetText(value, target, flag ? "true" : "false");
      } else if (IsIntegerType(target)) {
        SetIntegerOfType(value, target, flag ? 1 : 0);
      } else if (target == ftFloat) {
        ValueSetFloat(value, flag ? 1.0 : 0.0);
      } else if (target == ftCurrency || IsDateType(target)) {
        // An explicit failure, unlike targets such as Memo, which fall through unchanged and are
        // reported as 2092.
        throw ConversionFailed{};
      }
      return;
    }
    case ftFloat:
    case ftCurrency: {
      const double number = ValueGetFloat(value);
      if (IsStringType(target)) {
        SetText(value, target, FloatToStr(number));
      } else {
        // The last argument lets Float become a date type and makes Currency fail there.
        SetFromNumber(value, target, number, source == ftFloat);
      }
      return;
    }
    case ftDate:
    case ftDateTime: {
      const double date_time = ValueGetDateTime(value);
      if (IsStringType(target)) {
        SetText(value, target, DateTimeToStr(date_time));
      } else {
        // An integer target rounds the whole date-time number, so 2.75 (18:00 on day 2) becomes 3,
        // not 2.
        SetFromNumber(value, target, date_time, true);
      }
      return;
    }
    case ftTime: {
      const double time = ValueGetDateTime(value);
      if (IsStringType(target)) {
        SetText(value, target, TimeToStr(time));
      } else if (IsIntegerType(target)) {
        // Set directly because rounding the fraction of the day would turn 18:00 (0.75) into 1.
        SetIntegerOfType(value, target, 0);
      } else if (target == ftDate) {
        ValueSetDate(value, 0.0);
      } else {
        SetFromNumber(value, target, time, true);
      }
      return;
    }
    case ftMemo:
    case ftFmtMemo: {
      if (target == ftMemo || target == ftFmtMemo) return;
      const std::string text(ValueTextView(value));  // a copy: the bytes may be borrowed
      if (target == ftString) {
        // The extra byte is the terminator that c_str() guarantees, so a memo of 3 bytes is stored
        // as 4.
        ValueSetData(value, ftString,
                     {reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1});
      } else if (target == ftWideString) {
        SetText(value, target, text);
      }
      return;
    }
    case ftWideString: {
      const std::string text = Utf16ToUtf8(ValueGetWideString(value));
      if (target == ftMemo || target == ftFmtMemo) {
        SetMemo(value, target, text);
        return;
      }
      ValueSetString(value, text);
      // Recurses at most once, since the value is a String by now. A null left by ValueSetString
      // is not parsed; it takes the target type on the next line instead of failing.
      if (target != ftString && !value.IsNull()) Convert(value, target);
      if (value.IsNull()) ValueSetNull(value, target);
      return;
    }
    default:
      return;
  }
}

}  // namespace

void ConvertValue(TQTblValue& value, TFieldType target) {
  if (value.IsNull()) {
    ValueSetNull(value, target);
    return;
  }
  const TFieldType source = value.FieldType();
  if (source == target) return;
  try {
    Convert(value, target);
  } catch (const ConversionFailed&) {
    // The source name is read from the value as it is now: WideString "abc" to Integer has already
    // become a String when StrToInt fails, so the message names String.
    Fail(kErrConvertFailed, value.FieldType(), target);
  }
  if (value.IsNull()) return;  // an empty text converted to an empty text
  // Convert leaves a memo under its own type when the target is the other memo type, so that
  // mismatch is accepted here.
  const bool memo_kept = (source == ftMemo || source == ftFmtMemo) &&
                         (target == ftMemo || target == ftFmtMemo);
  // Integer to Memo ends here: SetFromNumber returned false and the type is still Integer.
  if (value.FieldType() != target && !memo_kept) Fail(kErrNoConversion, value.FieldType(), target);
}

// The null test comes first so that the getters run only on values that hold data. AutoInc becomes
// a plain integer and Currency a plain double, so the exact field type cannot be recovered from
// the variant.
Variant ValueToVariant(const TQTblValue& value) {
  if (value.IsNull()) return Variant::Null();
  switch (value.FieldType()) {
    case ftString: return Variant(std::string(ValueTextView(value)));
    case ftSmallint: return Variant::Smallint(ValueGetSmallInt(value));
    case ftInteger:
    case ftAutoInc: return Variant(ValueGetInteger(value));
    case ftWord: return Variant::Word(ValueGetWord(value));
    case ftBoolean: return Variant(ValueGetBoolean(value));
    case ftFloat:
    case ftCurrency: return Variant(ValueGetFloat(value));
    case ftDate:
    case ftTime:
    case ftDateTime: return Variant::Date(ValueGetDateTime(value));
    case ftWideString: return Variant(ValueGetWideString(value));
    case ftLargeint: return Variant(ValueGetLargeInt(value));
    default: return Variant::Null();
  }
}

}  // namespace vl
