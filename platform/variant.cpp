/*
 * Implements the conversions, array access and equality of a dynamically typed value. The code in
 * type_ tells which alternative value_ holds, and several codes share int64_t or double storage,
 * so each method switches on the code before it reads the value. Text is converted by way of
 * AsString and the number and date parsers. Methods built on another conversion replace its error,
 * so that the message names the type the caller asked for.
 */
#include "platform/variant.h"

#include <cmath>
#include <limits>
#include <optional>

#include "platform/convert_error.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace vl {
namespace {

// Strips the array flag from a type code and leaves the code of the elements: 0x2011 gives 0x0011,
// varByte.
constexpr uint16_t kElementMask = 0x0FFF;

std::optional<int64_t> RoundToInt64(double value) {
  // Round half to even, as the platform converts floats to integers.
  if (!std::isfinite(value)) return std::nullopt;
  // Rounds by the current floating-point mode, which is half to even by default: 2.5 gives 2 and
  // 3.5 gives 4.
  const double rounded = std::nearbyint(value);
  // The bounds are -2^63, which fits, and 2^63, which does not. The int64_t maximum has no exact
  // double, hence >= against the next power of two; casting a value outside the range would be
  // undefined.
  if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) return std::nullopt;
  return static_cast<int64_t>(rounded);
}

// Folds A-Z only, which is enough for matching the fixed words "true" and "false"; other bytes
// must be identical.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char ca = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char cb = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (ca != cb) return false;
  }
  return true;
}

}  // namespace

// Each factory pairs a type code with the storage that the conversions read for it. A code stored
// with another alternative would make std::get throw std::bad_variant_access instead of
// EVariantError.
Variant Variant::Null() { return Make(varNull, std::monostate{}); }
Variant Variant::Smallint(int16_t value) { return Make(varSmallint, int64_t{value}); }
Variant Variant::ShortInt(int8_t value) { return Make(varShortInt, int64_t{value}); }
Variant Variant::Byte(uint8_t value) { return Make(varByte, int64_t{value}); }
Variant Variant::Word(uint16_t value) { return Make(varWord, int64_t{value}); }
Variant Variant::LongWord(uint32_t value) { return Make(varLongWord, int64_t{value}); }
Variant Variant::Single(float value) { return Make(varSingle, double{value}); }
Variant Variant::Currency(double value) { return Make(varCurrency, value); }
Variant Variant::Date(TDateTime value) { return Make(varDate, value); }
Variant Variant::Bytes(std::vector<uint8_t> bytes) {
  return Make(varArray | varByte, std::move(bytes));
}
Variant Variant::Array(std::vector<Variant> elements) {
  return Make(varArray | varVariant, std::move(elements));
}

// Takes the source name from type_, so callers pass only the target. It does not return, which
// lets the conversions end with it and no return value.
void Variant::CannotConvert(const char* to) const {
  throw EVariantError("Could not convert variant of type (" + VarTypeName(type_) +
                      ") into type (" + to + ")");
}

std::string Variant::AsString() const {
  switch (type_) {
    case varEmpty:
      return {};
    case varString:
      return std::get<std::string>(value_);
    case varOleStr:
      return Utf16ToUtf8(std::get<std::u16string>(value_));
    case varBoolean:
      return std::get<bool>(value_) ? "True" : "False";
    case varSingle:
    case varDouble:
    case varCurrency:
      return FloatToStr(std::get<double>(value_));
    case varDate:
      return DateTimeToStr(std::get<double>(value_));
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return IntToStr(std::get<int64_t>(value_));
    default:
      // Null and both array kinds end up here.
      CannotConvert("String");
  }
}

std::u16string Variant::AsWideString() const {
  if (type_ == varOleStr) return std::get<std::u16string>(value_);
  // Other kinds take their text form first. A failure there would say "String", so it is caught
  // and raised again for "OleStr".
  try {
    return Utf8ToUtf16(AsString());
  } catch (const EVariantError&) {
    CannotConvert("OleStr");
  }
}

int64_t Variant::AsInt64() const {
  switch (type_) {
    case varEmpty:
      return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return std::get<int64_t>(value_);
    case varBoolean:
      return std::get<bool>(value_) ? 1 : 0;
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
      // NaN, infinities and values outside the int64_t range give no number and fall through to
      // the error.
      if (std::optional<int64_t> n = RoundToInt64(std::get<double>(value_))) return *n;
      break;
    case varString:
    case varOleStr:
      // Takes whole-number text only: "12" converts, while "1.5" raises although the double 1.5
      // would be rounded.
      if (std::optional<int64_t> n = TryStrToInt64(AsString())) return *n;
      break;
    default:
      break;
  }
  CannotConvert("Int64");
}

int32_t Variant::AsInteger() const {
  int64_t value = 0;
  // Reuses the 64-bit conversion and then checks the range. Both failures, such as "x" and
  // 3000000000, report "Integer".
  try {
    value = AsInt64();
  } catch (const EVariantError&) {
    CannotConvert("Integer");
  }
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    CannotConvert("Integer");
  }
  return static_cast<int32_t>(value);
}

double Variant::AsDouble() const {
  switch (type_) {
    case varEmpty:
      return 0;
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
      return std::get<double>(value_);
    case varBoolean:
      return std::get<bool>(value_) ? 1 : 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      // Integers beyond 2^53 may lose their lowest digits here, as a double has 53 bits of
      // precision.
      return static_cast<double>(std::get<int64_t>(value_));
    case varString:
    case varOleStr:
      if (std::optional<double> d = TryStrToFloat(AsString())) return *d;
      break;
    default:
      break;
  }
  CannotConvert("Double");
}

bool Variant::AsBoolean() const {
  switch (type_) {
    case varEmpty:
      return false;
    case varBoolean:
      return std::get<bool>(value_);
    case varString:
    case varOleStr: {
      // Copied into a string because Trim returns a view, and the temporary from AsString is gone
      // after this statement.
      const std::string text(Trim(AsString()));
      if (EqualsIgnoringAsciiCase(text, "true")) return true;
      if (EqualsIgnoringAsciiCase(text, "false")) return false;
      // Numbers are tried after the two words, so "2" is True, "0" is False and "yes" reaches the
      // error.
      if (std::optional<double> d = TryStrToFloat(text)) return *d != 0;
      break;
    }
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
      return std::get<double>(value_) != 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return std::get<int64_t>(value_) != 0;
    default:
      break;
  }
  CannotConvert("Boolean");
}

TDateTime Variant::AsDateTime() const {
  if (type_ == varString || type_ == varOleStr) {
    try {
      // Text must have the form of a date here; a parser error becomes the variant's own error.
      return StrToDateTime(AsString());
    } catch (const EConvertError&) {
      CannotConvert("Date");
    }
  }
  // AsDouble would turn a Boolean into 0 or 1, and would report Null and arrays as failing for
  // "Double", so these are refused first.
  if (type_ == varBoolean || IsArray() || type_ == varNull) CannotConvert("Date");
  // A number is taken as a day count, so Empty gives day 0.
  return AsDouble();
}

std::vector<uint8_t> Variant::AsBytes() const {
  switch (type_) {
    case varEmpty:
      return {};
    case varArray | varByte:
      return std::get<std::vector<uint8_t>>(value_);
    // Gives the UTF-8 bytes as stored. Wide text is not converted and raises like the numbers do.
    case varString: {
      const std::string& text = std::get<std::string>(value_);
      return std::vector<uint8_t>(text.begin(), text.end());
    }
    default:
      CannotConvert("Array of Byte");
  }
}

size_t Variant::ArrayLength() const {
  if (type_ == (varArray | varByte)) return std::get<std::vector<uint8_t>>(value_).size();
  if (type_ == (varArray | varVariant)) return std::get<std::vector<Variant>>(value_).size();
  throw EVariantError("Variant is not an array");
}

Variant Variant::ArrayElement(size_t index) const {
  // ArrayLength also rejects a variant that is no array, so the reads below can rely on one of the
  // two array kinds.
  if (index >= ArrayLength()) throw EVariantError("Variant array index out of bounds");
  if (type_ == (varArray | varByte)) return Byte(std::get<std::vector<uint8_t>>(value_)[index]);
  return std::get<std::vector<Variant>>(value_)[index];
}

bool operator==(const Variant& a, const Variant& b) {
  // The code is compared as well because kinds share storage: Byte 7 and Word 7 hold the same
  // int64_t but are not equal. A NaN is unequal even to itself.
  return a.type_ == b.type_ && a.value_ == b.value_;
}

std::string VarToStr(const Variant& value) {
  return value.IsClear() ? std::string() : value.AsString();
}

std::string VarTypeName(uint16_t type) {
  // The mask clears the array flag, so the call goes one level deep and ends in the table below.
  if ((type & varArray) != 0) return "Array of " + VarTypeName(type & kElementMask);
  switch (type) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    default: return "Unknown";
  }
}

}  // namespace vl
