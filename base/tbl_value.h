// TQTblValue: the engine's typed value, one field value outside a record
// buffer. The SQL engine evaluates expressions into it, the dataset copies
// field contents into it, and comparison, conversion and arithmetic are
// defined on it once (base/value_types.h, base/value_convert.h,
// base/value_compare.h, base/value_arithmetic.h).
//
// A value has a field-type code (the platform's TFieldType ordinal), a null
// flag and the bytes of its data:
//
//   type          data bytes (little-endian)
//   ftString      UTF-8 text and a zero byte; Size = length + 1
//   ftSmallint    16-bit signed                 ftWord      16-bit unsigned
//   ftInteger     32-bit signed                 ftAutoInc   32-bit signed
//   ftLargeint    64-bit signed                 ftBoolean   1 byte, 0 false
//   ftFloat       double                        ftCurrency  double (an amount)
//   ftDate        32-bit day number (1 = 0001-01-01); Size 8, 4 bytes used
//   ftTime        32-bit milliseconds of the day; Size 8, 4 bytes used
//   ftDateTime    double: day number x 86400000 + milliseconds of the day
//   ftMemo, ftFmtMemo  Size bytes of UTF-8 text, no terminator
//   ftWideString  UTF-16 text and a 16-bit zero; Size = 2 x (length + 1)
//
// Ownership: a value owns its data unless DataIsRef is set; then the data is
// borrowed from a record buffer of the dataset, which must outlive the value
// (or the value must be cleared or set anew before the buffer goes). Copying a
// TQTblValue (constructor, assignment, ValueCopy) always makes an owned copy
// of the bytes; moving hands the data, owned or borrowed, to the target and
// leaves the source null. Every setter drops the old data first.
//
// Invariants:
//   1. IsNull() implies Data() == nullptr and Size() == 0.
//   2. A non-null value of a fixed-width type (the numbers, Boolean, Date,
//      Time, DateTime) has at least that width of data, so readers never run
//      past it. Setters guarantee it; ValueSetData and ValueSetRef check it.
//   3. Text is read only within Size: a string ends at its first zero byte
//      or at Size, whichever comes first; it is never read as a C string.
//
// Thread use: a value is not shared between threads while it is changed;
// const reads of one value from several threads are safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/field_type.h"

namespace vl {

class TQTblValue {
 public:
  // A fresh value: null, type 0, no data (the state ValueInit gives).
  TQTblValue() noexcept = default;
  TQTblValue(const TQTblValue& other);
  TQTblValue& operator=(const TQTblValue& other);
  TQTblValue(TQTblValue&& other) noexcept;
  TQTblValue& operator=(TQTblValue&& other) noexcept;
  ~TQTblValue() = default;

  TFieldType FieldType() const noexcept { return field_type_; }
  int32_t Size() const noexcept { return size_; }
  bool IsNull() const noexcept { return is_null_; }
  // The value's bytes; nullptr when absent.
  const uint8_t* Data() const noexcept { return data_; }
  // True when Data is borrowed and not freed by this value.
  bool DataIsRef() const noexcept { return data_is_ref_; }
  std::span<const uint8_t> Bytes() const noexcept {
    return {data_, static_cast<size_t>(size_)};
  }

 private:
  friend class TQTblValueAccess;
  friend class TQTblValueWriter;

  TFieldType field_type_ = ftUnknown;
  int32_t size_ = 0;
  bool is_null_ = true;
  bool data_is_ref_ = false;
  const uint8_t* data_ = nullptr;   // owned_.get(), or borrowed when data_is_ref_
  std::unique_ptr<uint8_t[]> owned_;
};

// --- Life cycle -----------------------------------------------------------

// Makes the value fresh: null, type 0, Size 0, not borrowed.
void ValueInit(TQTblValue& value);
// Drops the data (frees it unless borrowed): null, type 0, Size 0. The
// borrowed flag is left as it was.
void ValueClear(TQTblValue& value);
// destination := an owned copy of source (type, size, null flag, bytes).
void ValueCopy(const TQTblValue& source, TQTblValue& destination);

// --- Setters (each drops the old data and leaves the value owned) ----------

void ValueSetNull(TQTblValue& value, TFieldType type);
void ValueSetInteger(TQTblValue& value, int32_t number);
void ValueSetSmallInt(TQTblValue& value, int16_t number);
void ValueSetWord(TQTblValue& value, uint16_t number);
void ValueSetLargeInt(TQTblValue& value, int64_t number);
void ValueSetBoolean(TQTblValue& value, bool flag);
void ValueSetFloat(TQTblValue& value, double number);
void ValueSetCurrency(TQTblValue& value, double amount);
// The date-time setters take a date-time number (days since 1899-12-30, see
// platform/date_time.h). They raise QTblException 2093 ("Can't convert data
// type from 'Float' to ...") for a number that is not finite or outside the
// dates 0001-01-01 to 9999-12-31.
// ftDate: the day number of the date part.
void ValueSetDate(TQTblValue& value, double date_time);
// ftTime: the milliseconds of the time part.
void ValueSetTime(TQTblValue& value, double date_time);
// ftDateTime: day number x 86400000 + milliseconds of the day.
void ValueSetDateTime(TQTblValue& value, double date_time);
// ftString; an empty text gives a null ftString value.
void ValueSetString(TQTblValue& value, std::string_view text);
// ftWideString; an empty text gives a null ftWideString value.
void ValueSetWideString(TQTblValue& value, std::u16string_view text);

// A non-null value of the given type made of an owned copy of data, as a
// record field holds it. Raises vl::Exception when the data is shorter than
// the type's width or longer than 2^31 - 1 bytes.
void ValueSetData(TQTblValue& value, TFieldType type, std::span<const uint8_t> data);
// The same, but borrowing data (DataIsRef): no copy is made.
void ValueSetRef(TQTblValue& value, TFieldType type, std::span<const uint8_t> data);

// --- Getters --------------------------------------------------------------
// Each reads a non-null value of the types named and raises QTblException
// with the code given otherwise (a null value included).

int32_t ValueGetInteger(const TQTblValue& value);    // Integer, AutoInc; 2107
double ValueGetFloat(const TQTblValue& value);       // Float, Currency; 60
int16_t ValueGetSmallInt(const TQTblValue& value);   // SmallInt; 61
int64_t ValueGetLargeInt(const TQTblValue& value);   // LargeInt; 62
uint16_t ValueGetWord(const TQTblValue& value);      // Word; 63
bool ValueGetBoolean(const TQTblValue& value);       // Boolean; 2113
// Date, Time, DateTime; 2140. A date gives its day at 00:00, a time the time
// on 1899-12-30 (a pure fraction), a date-time its instant with the
// milliseconds rounded to a whole number. A date-time whose stored number is
// not finite or outside 0001-01-01 .. 9999-12-31 raises 2140 too, and so do a
// date whose day number and a time whose milliseconds are out of range.
double ValueGetDateTime(const TQTblValue& value);

// The text of a String, Memo or FmtMemo value, the decimal text of an Integer
// value, the general float text of a Float value; empty for a null value and
// every other type.
std::string ValueGetString(const TQTblValue& value);
// The text of a WideString value; empty for a null value and other types.
std::u16string ValueGetWideString(const TQTblValue& value);

// The text of a String value (up to its terminator) or a Memo or FmtMemo
// value (Size bytes), borrowed from the value: valid until the value
// changes. Empty for null values and other types.
std::string_view ValueTextView(const TQTblValue& value);

// --- Byte helpers ---------------------------------------------------------

// The bytes before the first zero byte (wide: before the first 16-bit zero
// unit); all of data when there is none (wide: its even part).
size_t ZStrByteLength(std::span<const uint8_t> data, bool wide);
// Upper-case hexadecimal text, two digits per byte, in byte order.
std::string BufferToHexStr(std::span<const uint8_t> data);

}  // namespace vl
