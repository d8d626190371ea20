/*
 * Moves numeric field values between their stored binary form and integers, floats, text and
 * variants. Writers of a class funnel into one method: in the integer fields text and floats
 * become an int64 and end in WriteAsLargeInt, in the float fields everything ends in WriteAsFloat,
 * which TBCDField replaces with its own scaling. Readers start from GetNative; when it returns
 * false, numbers read as 0 and text as empty. Conversions from double to integer share
 * RoundToInt64, so they round and fail alike.
 */
#include "platform/numeric_fields.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/convert_error.h"
#include "platform/database_error.h"
#include "platform/number_text.h"

namespace vl {
namespace {

struct IntegralLayout {
  size_t size;
  int64_t min;
  int64_t max;
  int width;
};

// The default case serves ftInteger and ftAutoInc. The width leaves room for the sign: -32768
// takes 6 characters and -2147483648 takes 11.
IntegralLayout LayoutOf(TFieldType type) {
  switch (type) {
    case ftSmallint:
      return {2, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), 6};
    case ftWord:
      return {2, 0, std::numeric_limits<uint16_t>::max(), 6};
    default:
      return {4, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 11};
  }
}

// Rounds half to even; nullopt when the result is not finite or not an int64.
bool RoundToInt64(double value, int64_t& result) {
  if (!std::isfinite(value)) return false;
  // nearbyint follows the current rounding mode, so ties go to even as long as the default mode is
  // in force: 2.5 gives 2, 3.5 gives 4.
  const double rounded = std::nearbyint(value);
  // The upper bound is excluded because 2^63 is a double but the largest int64 is not. The test
  // must precede the cast, which is undefined for a value out of range.
  if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) return false;
  result = static_cast<int64_t>(rounded);
  return true;
}

}  // namespace

TIntegerField::TIntegerField(TFieldType type) : TField(type, 0) {
  const IntegralLayout layout = LayoutOf(type);
  min_ = layout.min;
  max_ = layout.max;
  SetAlignment(TAlignment::taRightJustify);
}

size_t TIntegerField::DataSize() const { return LayoutOf(DataType()).size; }
int TIntegerField::DefaultWidth() const { return LayoutOf(DataType()).width; }

int32_t TIntegerField::GetAsInteger() const {
  // Each case reads into a variable of the stored width and sign, so a Word of 65535 comes back as
  // 65535 and not as -1.
  switch (DataType()) {
    case ftSmallint: {
      int16_t value = 0;
      return GetNative(value) ? value : 0;
    }
    case ftWord: {
      uint16_t value = 0;
      return GetNative(value) ? value : 0;
    }
    default: {
      int32_t value = 0;
      return GetNative(value) ? value : 0;
    }
  }
}

void TIntegerField::WriteAsLargeInt(int64_t value) {
  // The check comes before the narrowing casts, which would wrap silently: 70000 in a Word would
  // be stored as 4464.
  if (value < min_ || value > max_) RangeError(IntToStr(value), IntToStr(min_), IntToStr(max_));
  switch (DataType()) {
    case ftSmallint:
      SetNative(static_cast<int16_t>(value));
      break;
    case ftWord:
      SetNative(static_cast<uint16_t>(value));
      break;
    default:
      SetNative(static_cast<int32_t>(value));
      break;
  }
}

void TIntegerField::WriteAsFloat(double value) {
  int64_t rounded = 0;
  // This catches only NaN, infinities and values beyond int64. The field's own range is tested
  // after rounding, so a Smallint takes 32767.4 as 32767 but refuses 32767.5, which rounds to
  // 32768.
  if (!RoundToInt64(value, rounded)) RangeError(FloatToStr(value), IntToStr(min_), IntToStr(max_));
  WriteAsLargeInt(rounded);
}

Variant TIntegerField::GetAsVariant() const {
  switch (DataType()) {
    case ftSmallint:
      return Variant::Smallint(static_cast<int16_t>(GetAsInteger()));
    case ftWord:
      return Variant::Word(static_cast<uint16_t>(GetAsInteger()));
    default:
      return Variant(GetAsInteger());
  }
}

std::string TIntegerField::GetAsString() const {
  return IsNull() ? std::string() : IntToStr(GetAsInteger());
}

void TIntegerField::WriteAsString(std::string_view value) {
  // Empty text means null, the counterpart of GetAsString, so a null survives a round trip through
  // text.
  if (value.empty()) {
    Clear();
  } else {
    WriteAsLargeInt(StrToInt64(value));
  }
}

std::string TLargeintField::GetAsString() const {
  return IsNull() ? std::string() : IntToStr(GetAsLargeInt());
}

void TLargeintField::WriteAsString(std::string_view value) {
  if (value.empty()) {
    Clear();
  } else {
    WriteAsLargeInt(StrToInt64(value));
  }
}

int64_t TLargeintField::GetAsLargeInt() const {
  int64_t value = 0;
  return GetNative(value) ? value : 0;
}

int32_t TLargeintField::GetAsInteger() const {
  const int64_t value = GetAsLargeInt();
  // Refuses a value that does not fit rather than cutting it: 4294967296 would otherwise read as
  // 0.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    RangeError(IntToStr(value), IntToStr(std::numeric_limits<int32_t>::min()),
               IntToStr(std::numeric_limits<int32_t>::max()));
  }
  return static_cast<int32_t>(value);
}

void TLargeintField::WriteAsFloat(double value) {
  int64_t rounded = 0;
  if (!RoundToInt64(value, rounded)) {
    RangeError(FloatToStr(value), IntToStr(std::numeric_limits<int64_t>::min()),
               IntToStr(std::numeric_limits<int64_t>::max()));
  }
  WriteAsLargeInt(rounded);
}

double TFloatField::GetAsFloat() const {
  double value = 0;
  return GetNative(value) ? value : 0;
}

void TFloatField::WriteAsFloat(double value) {
  if (!std::isfinite(value)) {
    throw EConvertError("'" + FloatToStr(value) + "' is not a valid floating point value");
  }
  SetNative(value);
}

std::string TFloatField::GetAsString() const {
  return IsNull() ? std::string() : FloatToStr(GetAsFloat());
}

void TFloatField::WriteAsString(std::string_view value) {
  if (value.empty()) {
    Clear();
  } else {
    // A virtual call: in a TBCDField it reaches that class's WriteAsFloat, so text is scaled there
    // too.
    WriteAsFloat(StrToFloat(value));
  }
}

int32_t TFloatField::GetAsInteger() const {
  // A value beyond int64 already fails inside GetAsLargeInt, with the 64-bit limits in the
  // message; the test below handles what fits in 64 bits but not in 32.
  const int64_t value = GetAsLargeInt();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    RangeError(FloatToStr(GetAsFloat()), IntToStr(std::numeric_limits<int32_t>::min()),
               IntToStr(std::numeric_limits<int32_t>::max()));
  }
  return static_cast<int32_t>(value);
}

int64_t TFloatField::GetAsLargeInt() const {
  int64_t rounded = 0;
  if (!RoundToInt64(GetAsFloat(), rounded)) {
    RangeError(FloatToStr(GetAsFloat()), IntToStr(std::numeric_limits<int64_t>::min()),
               IntToStr(std::numeric_limits<int64_t>::max()));
  }
  return rounded;
}

double TBCDField::GetAsFloat() const {
  // The stored form is a count of ten-thousandths: 12.5 is kept as 125000.
  int64_t scaled = 0;
  return GetNative(scaled) ? static_cast<double>(scaled) / 10000.0 : 0;
}

void TBCDField::WriteAsFloat(double value) {
  int64_t scaled = 0;
  // Rounding after scaling keeps four decimals: 0.00026 becomes 2.6, then 3, which is 0.0003. NaN
  // and infinities fail here as well, so they raise the same error as a value too large.
  if (!RoundToInt64(value * 10000.0, scaled)) DatabaseError("BCD overflow");
  SetNative(scaled);
}

std::string TBCDField::GetAsString() const {
  // Works on the stored integer and not on GetAsFloat, since a double cannot hold every 64-bit
  // count exactly. For example -125000 splits into 12 and 5000, and dropping the trailing zeros
  // gives "-12.5".
  int64_t scaled = 0;
  if (!GetNative(scaled)) return {};
  const bool negative = scaled < 0;
  // The magnitude as unsigned, so that the most negative value has one too.
  const uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string text = std::to_string(magnitude / 10000);
  std::string decimals = std::to_string(magnitude % 10000);
  // Restores the leading zeros that to_string drops; without them a stored 1 would read as "0.1"
  // instead of "0.0001".
  decimals.insert(0, 4 - decimals.size(), '0');
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  if (!decimals.empty()) text += "." + decimals;
  return negative ? "-" + text : text;
}

}  // namespace vl
