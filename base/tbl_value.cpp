/*
 * Builds, copies and reads the engine's typed field value. Apart from the two move operations,
 * changes to a value's fields go through TQTblValueWriter, which keeps the null flag, size, data
 * pointer and ownership in step. The setters turn their argument into bytes and hand them to
 * SetOwned, which copies them; ValueSetRef keeps a pointer to the caller's bytes instead. The
 * numeric and date getters check null flag and type before reading and raise QTblException on a
 * mismatch, whereas the text getters answer with empty text. Dates pass through the platform's
 * time stamp (milliseconds of the day plus day number) in both directions.
 */
#include "base/tbl_value.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "base/tbl_exception.h"
#include "base/value_bytes.h"
#include "base/value_types.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/number_text.h"

namespace vl {

namespace {

// Native error codes that select the message text. Each getter has its own; kErrConvertFailed
// belongs to the date-time setters and needs two type names as arguments.
constexpr int32_t kErrGetInteger = 2107;
constexpr int32_t kErrGetFloat = 60;
constexpr int32_t kErrGetSmallInt = 61;
constexpr int32_t kErrGetLargeInt = 62;
constexpr int32_t kErrGetWord = 63;
constexpr int32_t kErrGetBoolean = 2113;
constexpr int32_t kErrGetDateTime = 2140;
constexpr int32_t kErrConvertFailed = 2093;

// Smallest data a non-null value of the type must hold (invariant 2).
size_t FixedWidth(TFieldType type) {
  // Date and time need only 4 bytes here although their setters store 8, because readers use just
  // the first 4. Types that fall to the default have no minimum, so CheckData accepts even empty
  // data for them.
  switch (type) {
    case ftBoolean:
      return 1;
    case ftSmallint:
    case ftWord:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
      return 8;
    default:
      return 0;
  }
}

bool NonNullOf(const TQTblValue& value, TFieldType a, TFieldType b = ftUnknown,
               TFieldType c = ftUnknown) {
  if (value.IsNull()) return false;
  const TFieldType t = value.FieldType();
  // Unused type parameters default to ftUnknown, so without the first test a non-null value of
  // type ftUnknown would match them and pass as readable.
  return t != ftUnknown && (t == a || t == b || t == c);
}

template <class T>
std::span<const uint8_t> AsBytes(const T& number) {
  // The span points at the caller's variable and is valid only while that lives; the setters may
  // pass locals because SetOwned copies the bytes before it returns.
  return {reinterpret_cast<const uint8_t*>(&number), sizeof number};
}

// The source type is named as Float because the date-time setters receive their input as a double.
// Being noreturn, it lets the catch block in StampForSetter end without a return value.
[[noreturn]] void RaiseDateSetter(TFieldType target) {
  throw QTblException::Fmt(kErrConvertFailed,
                           {std::string(FieldTypeToStr(ftFloat)),
                            std::string(FieldTypeToStr(target))});
}

TTimeStamp StampForSetter(double date_time, TFieldType target) {
  try {
    // A platform exception for an unusable number is replaced by the engine's conversion error,
    // which names the target type. Callers convert before they touch the value, so a failure
    // leaves the old contents in place.
    return DateTimeToTimeStamp(date_time);
  } catch (const Exception&) {
    RaiseDateSetter(target);
  }
}

}  // namespace

// The default member initializers have already made this object a null value, so ValueCopy can
// treat it like any other destination. The copy owns its bytes even if other borrows them.
TQTblValue::TQTblValue(const TQTblValue& other) { ValueCopy(other, *this); }

TQTblValue& TQTblValue::operator=(const TQTblValue& other) {
  // Self-assignment changes nothing, so a borrowed value stays borrowed; ValueCopy called directly
  // on one object would turn it into an owned copy.
  if (this != &other) ValueCopy(other, *this);
  return *this;
}

TQTblValue::TQTblValue(TQTblValue&& other) noexcept
    : field_type_(other.field_type_),
      size_(other.size_),
      is_null_(other.is_null_),
      data_is_ref_(other.data_is_ref_),
      data_(other.data_),
      owned_(std::move(other.owned_)) {
  // Moving owned_ keeps the heap block at its address, so the copied data_ stays valid. The source
  // still has the same pointer and must be reset, or it would expose bytes it no longer controls.
  ValueInit(other);
}

TQTblValue& TQTblValue::operator=(TQTblValue&& other) noexcept {
  if (this != &other) {
    field_type_ = other.field_type_;
    size_ = other.size_;
    is_null_ = other.is_null_;
    data_is_ref_ = other.data_is_ref_;
    data_ = other.data_;
    // This frees the target's previous owned bytes and takes over the source's block, to which
    // data_ already points. For a borrowed source owned_ is empty and only the pointer is carried
    // over.
    owned_ = std::move(other.owned_);
    ValueInit(other);
  }
  return *this;
}

// --- Life cycle -----------------------------------------------------------

class TQTblValueWriter {
 public:
  static void Init(TQTblValue& v) {
    v.owned_.reset();
    v.data_ = nullptr;
    v.is_null_ = true;
    v.field_type_ = ftUnknown;
    v.size_ = 0;
    v.data_is_ref_ = false;
  }
  // Unlike Init, this leaves data_is_ref_ as it was, so writer methods that call it must set the
  // flag themselves.
  static void Clear(TQTblValue& v) {
    v.owned_.reset();
    v.data_ = nullptr;
    v.is_null_ = true;
    v.field_type_ = ftUnknown;
    v.size_ = 0;
  }
  static void SetNull(TQTblValue& v, TFieldType type) {
    Clear(v);
    v.field_type_ = type;
    v.data_is_ref_ = false;
  }
  // A non-null owned value of size bytes: data followed by zero_tail zero
  // bytes. The new bytes are made before the old ones go, so data may point
  // into the value itself.
  static void SetOwned(TQTblValue& v, TFieldType type, std::span<const uint8_t> data,
                       size_t zero_tail = 0) {
    // The size check and the allocation come before any field changes, so an exception from either
    // leaves the value as it was.
    const size_t size = data.size() + zero_tail;
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      throw Exception("TQTblValue - value too large, " + std::to_string(size) + " bytes");
    }
    // At least one byte is allocated, so that a non-null value with Size 0 still has a non-null
    // Data().
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
    if (!data.empty()) std::memcpy(bytes.get(), data.data(), data.size());
    if (zero_tail != 0) std::memset(bytes.get() + data.size(), 0, zero_tail);
    // The old block is released here, after the copy. Moving this line above the memcpy would
    // break calls whose data lies inside the value itself.
    v.owned_ = std::move(bytes);
    v.data_ = v.owned_.get();
    v.size_ = static_cast<int32_t>(size);
    v.field_type_ = type;
    v.is_null_ = false;
    v.data_is_ref_ = false;
  }
  static void SetRef(TQTblValue& v, TFieldType type, std::span<const uint8_t> data) {
    Clear(v);
    v.data_ = data.data();
    // The narrowing is sound because ValueSetRef has already limited the size through CheckData; a
    // new caller must do the same.
    v.size_ = static_cast<int32_t>(data.size());
    v.field_type_ = type;
    v.is_null_ = false;
    v.data_is_ref_ = true;
  }
};

void ValueInit(TQTblValue& value) { TQTblValueWriter::Init(value); }

void ValueClear(TQTblValue& value) { TQTblValueWriter::Clear(value); }

void ValueCopy(const TQTblValue& source, TQTblValue& destination) {
  if (&source == &destination) {
    // An owned copy of itself: only a borrowed value changes.
    if (destination.DataIsRef()) {
      TQTblValueWriter::SetOwned(destination, destination.FieldType(), destination.Bytes());
    }
    return;
  }
  if (source.IsNull()) {
    // A null copy keeps the source's type code, so a null ftInteger stays distinguishable from a
    // null ftString.
    TQTblValueWriter::SetNull(destination, source.FieldType());
  } else {
    TQTblValueWriter::SetOwned(destination, source.FieldType(), source.Bytes());
  }
}

// --- Setters --------------------------------------------------------------

void ValueSetNull(TQTblValue& value, TFieldType type) { TQTblValueWriter::SetNull(value, type); }

void ValueSetInteger(TQTblValue& value, int32_t number) {
  TQTblValueWriter::SetOwned(value, ftInteger, AsBytes(number));
}

void ValueSetSmallInt(TQTblValue& value, int16_t number) {
  TQTblValueWriter::SetOwned(value, ftSmallint, AsBytes(number));
}

void ValueSetWord(TQTblValue& value, uint16_t number) {
  TQTblValueWriter::SetOwned(value, ftWord, AsBytes(number));
}

void ValueSetLargeInt(TQTblValue& value, int64_t number) {
  TQTblValueWriter::SetOwned(value, ftLargeint, AsBytes(number));
}

void ValueSetBoolean(TQTblValue& value, bool flag) {
  const uint8_t byte = flag ? 1 : 0;
  TQTblValueWriter::SetOwned(value, ftBoolean, AsBytes(byte));
}

void ValueSetFloat(TQTblValue& value, double number) {
  TQTblValueWriter::SetOwned(value, ftFloat, AsBytes(number));
}

void ValueSetCurrency(TQTblValue& value, double amount) {
  TQTblValueWriter::SetOwned(value, ftCurrency, AsBytes(amount));
}

void ValueSetDate(TQTblValue& value, double date_time) {
  const int32_t day = StampForSetter(date_time, ftDate).Date;
  // The day fills the first 4 bytes and 4 zero bytes follow, giving Size 8. For example, 2.25 is
  // 1900-01-01 06:00 and stores day 693596; the time part is dropped.
  TQTblValueWriter::SetOwned(value, ftDate, AsBytes(day), 4);
}

void ValueSetTime(TQTblValue& value, double date_time) {
  const int32_t msecs = StampForSetter(date_time, ftTime).Time;
  // Only the time of day is kept: 2.25 stores 21600000, a quarter of 86400000, again followed by 4
  // zero bytes.
  TQTblValueWriter::SetOwned(value, ftTime, AsBytes(msecs), 4);
}

void ValueSetDateTime(TQTblValue& value, double date_time) {
  // Day and time are merged into one count of milliseconds: 2.25 gives 693596 x 86400000 +
  // 21600000 = 59926716000000, which a double holds exactly.
  const double msecs = TimeStampToMSecs(StampForSetter(date_time, ftDateTime));
  TQTblValueWriter::SetOwned(value, ftDateTime, AsBytes(msecs));
}

void ValueSetString(TQTblValue& value, std::string_view text) {
  if (text.empty()) {
    ValueSetNull(value, ftString);
    return;
  }
  // The extra zero byte is the terminator and counts in Size: "abc" is stored as 4 bytes. A zero
  // byte inside text is stored too, but readers stop at it.
  TQTblValueWriter::SetOwned(
      value, ftString, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, 1);
}

void ValueSetWideString(TQTblValue& value, std::u16string_view text) {
  if (text.empty()) {
    ValueSetNull(value, ftWideString);
    return;
  }
  // Sizes are in bytes, two for each UTF-16 unit plus a two-byte terminator, so two units take 6
  // bytes.
  TQTblValueWriter::SetOwned(value, ftWideString,
                             {reinterpret_cast<const uint8_t*>(text.data()), text.size() * 2}, 2);
}

namespace {

// Rejects data that a later fixed-width read would run past, such as 2 bytes for ftInteger, and
// sizes that int32_t cannot hold. It runs before the writer, so a rejected call leaves the value
// unchanged.
void CheckData(const char* method, TFieldType type, std::span<const uint8_t> data) {
  if (data.size() < FixedWidth(type) ||
      data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw Exception(std::string("TQTblValue.") + method + " - " + std::to_string(data.size()) +
                    " bytes do not hold a value of type " + std::to_string(int{type}));
  }
}

}  // namespace

void ValueSetData(TQTblValue& value, TFieldType type, std::span<const uint8_t> data) {
  CheckData("SetData", type, data);
  // The bytes are stored as given, with no terminator added; string data without a zero byte is
  // therefore read up to Size.
  TQTblValueWriter::SetOwned(value, type, data);
}

void ValueSetRef(TQTblValue& value, TFieldType type, std::span<const uint8_t> data) {
  CheckData("SetRef", type, data);
  TQTblValueWriter::SetRef(value, type, data);
}

// --- Getters --------------------------------------------------------------

int32_t ValueGetInteger(const TQTblValue& value) {
  // The type must match exactly, with no widening: a Smallint or Largeint value raises the error
  // even if its number would fit. The other numeric getters follow the same rule.
  if (!NonNullOf(value, ftInteger, ftAutoInc)) throw QTblException(kErrGetInteger);
  return value_bytes::Read<int32_t>(value);
}

double ValueGetFloat(const TQTblValue& value) {
  if (!NonNullOf(value, ftFloat, ftCurrency)) throw QTblException(kErrGetFloat);
  return value_bytes::Read<double>(value);
}

int16_t ValueGetSmallInt(const TQTblValue& value) {
  if (!NonNullOf(value, ftSmallint)) throw QTblException(kErrGetSmallInt);
  return value_bytes::Read<int16_t>(value);
}

int64_t ValueGetLargeInt(const TQTblValue& value) {
  if (!NonNullOf(value, ftLargeint)) throw QTblException(kErrGetLargeInt);
  return value_bytes::Read<int64_t>(value);
}

uint16_t ValueGetWord(const TQTblValue& value) {
  if (!NonNullOf(value, ftWord)) throw QTblException(kErrGetWord);
  return value_bytes::Read<uint16_t>(value);
}

bool ValueGetBoolean(const TQTblValue& value) {
  if (!NonNullOf(value, ftBoolean)) throw QTblException(kErrGetBoolean);
  // Bytes from ValueSetData or ValueSetRef may be something other than 0 or 1; any non-zero byte
  // counts as true.
  return value_bytes::Read<uint8_t>(value) != 0;
}

double ValueGetDateTime(const TQTblValue& value) {
  if (!NonNullOf(value, ftDate, ftTime, ftDateTime)) throw QTblException(kErrGetDateTime);
  try {
    switch (value.FieldType()) {
      case ftDate:
        return TimeStampToDateTime({0, value_bytes::Read<int32_t>(value)});
      case ftTime:
        // kDateDelta supplies day zero of the date-time scale, so the result is the bare fraction:
        // 21600000 milliseconds give 0.25.
        return TimeStampToDateTime({value_bytes::Read<int32_t>(value), kDateDelta});
      default: {
        const double msecs = value_bytes::Read<double>(value);
        // The stored double may carry a fraction of a millisecond, so it is rounded before being
        // split into day and time.
        return TimeStampToDateTime(MSecsToTimeStamp(std::round(msecs)));
      }
    }
  } catch (const Exception&) {
    // Range failures from the platform conversions come out under the same code as a wrong type,
    // so callers handle one error.
    throw QTblException(kErrGetDateTime);
  }
}

std::string_view ValueTextView(const TQTblValue& value) {
  if (value.IsNull() || value.Data() == nullptr) return {};
  const auto* chars = reinterpret_cast<const char*>(value.Data());
  switch (value.FieldType()) {
    case ftString:
      // A string ends at its first zero byte, a memo takes all of Size: the bytes 'a', 'b', 0, 'c'
      // give 2 characters as ftString but 4 as ftMemo.
      return {chars, ZStrByteLength(value.Bytes(), false)};
    case ftMemo:
    case ftFmtMemo:
      return {chars, static_cast<size_t>(value.Size())};
    default:
      return {};
  }
}

std::string ValueGetString(const TQTblValue& value) {
  if (value.IsNull()) return {};
  switch (value.FieldType()) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
      return std::string(ValueTextView(value));
    case ftInteger:
      return IntToStr(value_bytes::Read<int32_t>(value));
    case ftFloat:
      return FloatToStr(value_bytes::Read<double>(value));
    // Types not listed give empty text without an error, including AutoInc and Currency, which the
    // numeric getters do accept.
    default:
      return {};
  }
}

std::u16string ValueGetWideString(const TQTblValue& value) {
  if (value.IsNull() || value.FieldType() != ftWideString || value.Data() == nullptr) return {};
  const size_t units = ZStrByteLength(value.Bytes(), true) / 2;
  std::u16string text(units, u'\0');
  // The units are copied bytewise because the data is a plain byte buffer, possibly borrowed, that
  // need not be aligned for char16_t.
  std::memcpy(text.data(), value.Data(), units * 2);
  return text;
}

// --- Byte helpers ---------------------------------------------------------

size_t ZStrByteLength(std::span<const uint8_t> data, bool wide) {
  if (!wide) {
    const void* zero = std::memchr(data.data(), 0, data.size());
    return zero == nullptr ? data.size()
                           : static_cast<size_t>(static_cast<const uint8_t*>(zero) - data.data());
  }
  // An odd last byte cannot form a 16-bit unit and is left out, which also keeps data[i + 1]
  // within the span.
  const size_t even = data.size() & ~size_t{1};
  // Stepping by whole units matters: in 41 00 00 42 the two adjacent zero bytes belong to
  // different units, so there is no terminator and the result is 4.
  for (size_t i = 0; i < even; i += 2) {
    if (data[i] == 0 && data[i + 1] == 0) return i;
  }
  return even;
}

std::string BufferToHexStr(std::span<const uint8_t> data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(data.size() * 2, '0');
  for (size_t i = 0; i < data.size(); ++i) {
    // The high half of the byte comes first, so 0x1F becomes "1F".
    text[2 * i] = kDigits[data[i] >> 4];
    text[2 * i + 1] = kDigits[data[i] & 15];
  }
  return text;
}

}  // namespace vl
