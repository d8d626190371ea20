/*
 * Moves text between a record's fixed-size, zero-terminated native form and strings. The number,
 * boolean and date accessors keep no storage of their own: they format or parse text through
 * GetAsString and WriteAsString. Both are virtual, so the wide field overrides them with UTF-16
 * conversions and inherits those accessors unchanged.
 */
#include "platform/string_fields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/number_text.h"
#include "platform/text.h"

namespace vl {

std::string TStringField::GetAsString() const {
  std::vector<char> buffer(DataSize(), '\0');
  if (!GetData(buffer.data())) return {};
  // The scan is bounded by Size, so a value that fills the field needs no zero within its first
  // Size bytes.
  return std::string(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(Size())));
}

void TStringField::WriteAsString(std::string_view value) {
  // Text "ab", a zero, "cd" becomes "ab"; without a zero, find returns npos and min picks the
  // whole length.
  value = value.substr(0, std::min(value.find('\0'), value.size()));
  const size_t length = Utf8PrefixLength(value, static_cast<size_t>(Size()));
  // The buffer is one byte longer than the field and starts as zeros, so a value cut to Size bytes
  // still ends in a zero.
  std::vector<char> buffer(DataSize(), '\0');
  std::memcpy(buffer.data(), value.data(), length);
  SetData(buffer.data());
}

int32_t TStringField::GetAsInteger() const {
  // A null reads as 0 without parsing, since its text would be empty.
  return IsNull() ? 0 : StrToInt(GetAsString());
}
void TStringField::WriteAsInteger(int32_t value) { WriteAsString(IntToStr(value)); }
int64_t TStringField::GetAsLargeInt() const {
  return IsNull() ? 0 : StrToInt64(GetAsString());
}
void TStringField::WriteAsLargeInt(int64_t value) { WriteAsString(IntToStr(value)); }
double TStringField::GetAsFloat() const { return IsNull() ? 0 : StrToFloat(GetAsString()); }
void TStringField::WriteAsFloat(double value) { WriteAsString(FloatToStr(value)); }

bool TStringField::GetAsBoolean() const {
  const std::string text = GetAsString();
  return !text.empty() &&
         (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}
void TStringField::WriteAsBoolean(bool value) { WriteAsString(value ? "T" : "F"); }

TDateTime TStringField::GetAsDateTime() const {
  return IsNull() ? 0 : StrToDateTime(GetAsString());
}
void TStringField::WriteAsDateTime(TDateTime value) { WriteAsString(DateTimeToStr(value)); }

std::u16string TWideStringField::GetAsWideString() const {
  std::vector<char16_t> buffer(static_cast<size_t>(Size()) + 1, u'\0');
  if (!GetData(buffer.data())) return {};
  size_t length = 0;
  while (length < static_cast<size_t>(Size()) && buffer[length] != u'\0') ++length;
  return std::u16string(buffer.data(), length);
}

void TWideStringField::WriteAsWideString(std::u16string_view value) {
  value = value.substr(0, std::min(value.find(u'\0'), value.size()));
  const size_t length = Utf16PrefixLength(value, static_cast<size_t>(Size()));
  // Sized in code units: Size + 1 of them match the (Size + 1) * 2 bytes of DataSize.
  std::vector<char16_t> buffer(static_cast<size_t>(Size()) + 1, u'\0');
  std::copy_n(value.data(), length, buffer.data());
  SetData(buffer.data());
}

std::string TWideStringField::GetAsString() const { return Utf16ToUtf8(GetAsWideString()); }

void TWideStringField::WriteAsString(std::string_view value) {
  WriteAsWideString(Utf8ToUtf16(value));
}

}  // namespace vl
