// Variant: the platform's dynamically typed value as the dataset interface
// uses it (field values, Locate and Lookup keys and results, parameter
// values).
//
// Kinds and their type codes (VarType(), the platform's codes, which callers
// print in messages):
//   varEmpty 0      unassigned              varNull 1       SQL null
//   varSmallint 2   int16                   varInteger 3    int32
//   varSingle 4     float                   varDouble 5     double
//   varCurrency 6   money (kept as double)  varDate 7       TDateTime
//   varOleStr 8     UTF-16 text             varBoolean 11   bool
//   varShortInt 16  int8                    varByte 17      uint8
//   varWord 18      uint16                  varLongWord 19  uint32
//   varInt64 20     int64                   varString 0x100 UTF-8 text
//   varArray|varVariant  an array of variants (lower bound 0)
//   varArray|varByte     an array of bytes (the value of a bytes field)
//
// Conversions (As...): numbers convert to and from text in the fixed "."
// form, dates in the fixed form of platform/date_time.h, Booleans as "True" /
// "False" (reading also takes any case and numbers, 0 being False). Empty
// converts to 0, False, "" and an empty array; Null and anything that cannot
// be converted raise EVariantError "Could not convert variant of type (<from>)
// into type (<to>)"; an integer that does not fit the result type raises it
// too (never a silent wrap).
//
// Thread use: a value type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/date_time.h"
#include "platform/exception.h"

namespace vl {

class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varString = 0x0100,
  varArray = 0x2000,
};

class Variant {
 public:
  Variant() = default;  // varEmpty
  Variant(int32_t value) : type_(varInteger), value_(int64_t{value}) {}
  Variant(int64_t value) : type_(varInt64), value_(value) {}
  Variant(double value) : type_(varDouble), value_(value) {}
  Variant(bool value) : type_(varBoolean), value_(value) {}
  Variant(const char* value) : type_(varString), value_(std::string(value)) {}
  Variant(std::string value) : type_(varString), value_(std::move(value)) {}
  Variant(std::string_view value) : type_(varString), value_(std::string(value)) {}
  Variant(std::u16string value) : type_(varOleStr), value_(std::move(value)) {}
  Variant(std::u16string_view value) : type_(varOleStr), value_(std::u16string(value)) {}
  Variant(const char16_t* value) : type_(varOleStr), value_(std::u16string(value)) {}
  // Any other pointer would silently become a Boolean.
  template <typename T>
  Variant(T*) = delete;

  static Variant Null();
  static Variant Smallint(int16_t value);
  static Variant ShortInt(int8_t value);
  static Variant Byte(uint8_t value);
  static Variant Word(uint16_t value);
  static Variant LongWord(uint32_t value);
  static Variant Single(float value);
  static Variant Currency(double value);
  static Variant Date(TDateTime value);
  static Variant Bytes(std::vector<uint8_t> bytes);
  static Variant Array(std::vector<Variant> elements);

  // The platform's type code (see the table above).
  uint16_t VarType() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  // Empty or Null: no value at all.
  bool IsClear() const { return type_ == varEmpty || type_ == varNull; }
  bool IsArray() const { return (type_ & varArray) != 0; }

  std::string AsString() const;
  std::u16string AsWideString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  std::vector<uint8_t> AsBytes() const;

  // Arrays: the number of elements and one element (an element of a byte
  // array is a varByte variant). An index outside the array raises
  // EVariantError "Variant array index out of bounds".
  size_t ArrayLength() const;
  Variant ArrayElement(size_t index) const;

  // Same kind and same value (arrays element by element).
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  using Value = std::variant<std::monostate, int64_t, double, bool, std::string, std::u16string,
                             std::vector<uint8_t>, std::vector<Variant>>;

  template <typename T>
  static Variant Make(uint16_t type, T value) {
    Variant result;
    result.type_ = type;
    result.value_.template emplace<T>(std::move(value));
    return result;
  }
  [[noreturn]] void CannotConvert(const char* to) const;

  uint16_t type_ = varEmpty;
  Value value_;
};

// The text of a variant, with Null and Empty giving "".
std::string VarToStr(const Variant& value);

// The platform's name of a type code ("Integer", "String", "Array of Byte"...).
std::string VarTypeName(uint16_t type);

}  // namespace vl
