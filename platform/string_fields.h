// TStringField (ftString: UTF-8 text of at most Size bytes) and
// TWideStringField (ftWideString: UTF-16 text of at most Size code units).
//
// A value longer than the field is cut to its size at a character boundary
// (never inside a UTF-8 sequence or a surrogate pair). Text that contains a
// zero character ends there, as the native form is zero-terminated.
//
// Thread use: as TField.
#pragma once

#include "platform/field.h"

namespace vl {

class TStringField : public TField {
 public:
  explicit TStringField(int32_t size = 20) : TField(ftString, size) {}
  size_t DataSize() const override { return static_cast<size_t>(Size()) + 1; }

 protected:
  TStringField(TFieldType type, int32_t size) : TField(type, size) {}
  int DefaultWidth() const override { return Size(); }
  Variant GetAsVariant() const override { return Variant(GetAsString()); }
  void SetVariant(const Variant& value) override { WriteAsString(value.AsString()); }
  std::string GetAsString() const override;
  void WriteAsString(std::string_view value) override;
  int32_t GetAsInteger() const override;
  void WriteAsInteger(int32_t value) override;
  int64_t GetAsLargeInt() const override;
  void WriteAsLargeInt(int64_t value) override;
  double GetAsFloat() const override;
  void WriteAsFloat(double value) override;
  // True when the text begins with T, t, Y or y.
  bool GetAsBoolean() const override;
  // "T" or "F".
  void WriteAsBoolean(bool value) override;
  TDateTime GetAsDateTime() const override;
  void WriteAsDateTime(TDateTime value) override;
};

class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(int32_t size = 20) : TStringField(ftWideString, size) {}
  size_t DataSize() const override { return (static_cast<size_t>(Size()) + 1) * 2; }

 protected:
  Variant GetAsVariant() const override { return Variant(GetAsWideString()); }
  void SetVariant(const Variant& value) override { WriteAsWideString(value.AsWideString()); }
  std::string GetAsString() const override;
  void WriteAsString(std::string_view value) override;
  std::u16string GetAsWideString() const override;
  void WriteAsWideString(std::u16string_view value) override;
};

}  // namespace vl
