// The numeric field classes: TIntegerField and its kin for the integral
// types (TSmallintField, TWordField, TAutoIncField), TLargeintField,
// TFloatField with TCurrencyField, and TBCDField (a money value with four
// fixed decimals, kept exactly).
//
// Writing a value outside the field's type raises EDatabaseError "<value> is
// not a valid value for field '<name>'. The allowed range is <min> to
// <max>"; floats written to integer fields are rounded half to even first.
// Text is read and written in the fixed "." form of platform/number_text.h.
//
// Thread use: as TField.
#pragma once

#include "platform/field.h"

namespace vl {

class TIntegerField : public TField {
 public:
  TIntegerField() : TIntegerField(ftInteger) {}
  size_t DataSize() const override;

 protected:
  explicit TIntegerField(TFieldType type);
  int DefaultWidth() const override;
  Variant GetAsVariant() const override;
  void SetVariant(const Variant& value) override { WriteAsLargeInt(value.AsInt64()); }
  std::string GetAsString() const override;
  void WriteAsString(std::string_view value) override;
  int32_t GetAsInteger() const override;
  void WriteAsInteger(int32_t value) override { WriteAsLargeInt(value); }
  int64_t GetAsLargeInt() const override { return GetAsInteger(); }
  void WriteAsLargeInt(int64_t value) override;
  double GetAsFloat() const override { return GetAsInteger(); }
  void WriteAsFloat(double value) override;

 private:
  int64_t min_;
  int64_t max_;
};

class TSmallintField : public TIntegerField {
 public:
  TSmallintField() : TIntegerField(ftSmallint) {}
};

class TWordField : public TIntegerField {
 public:
  TWordField() : TIntegerField(ftWord) {}
};

class TAutoIncField : public TIntegerField {
 public:
  TAutoIncField() : TIntegerField(ftAutoInc) {}
};

class TLargeintField : public TField {
 public:
  TLargeintField() : TField(ftLargeint, 0) { SetAlignment(TAlignment::taRightJustify); }
  size_t DataSize() const override { return 8; }

 protected:
  int DefaultWidth() const override { return 15; }
  Variant GetAsVariant() const override { return Variant(GetAsLargeInt()); }
  void SetVariant(const Variant& value) override { WriteAsLargeInt(value.AsInt64()); }
  std::string GetAsString() const override;
  void WriteAsString(std::string_view value) override;
  int32_t GetAsInteger() const override;
  void WriteAsInteger(int32_t value) override { WriteAsLargeInt(value); }
  int64_t GetAsLargeInt() const override;
  void WriteAsLargeInt(int64_t value) override { SetNative(value); }
  double GetAsFloat() const override { return static_cast<double>(GetAsLargeInt()); }
  void WriteAsFloat(double value) override;
};

class TFloatField : public TField {
 public:
  TFloatField() : TFloatField(ftFloat) {}
  size_t DataSize() const override { return 8; }

 protected:
  explicit TFloatField(TFieldType type) : TField(type, 0) {
    SetAlignment(TAlignment::taRightJustify);
  }
  Variant GetAsVariant() const override { return Variant(GetAsFloat()); }
  void SetVariant(const Variant& value) override { WriteAsFloat(value.AsDouble()); }
  std::string GetAsString() const override;
  void WriteAsString(std::string_view value) override;
  int32_t GetAsInteger() const override;
  void WriteAsInteger(int32_t value) override { WriteAsFloat(value); }
  int64_t GetAsLargeInt() const override;
  void WriteAsLargeInt(int64_t value) override { WriteAsFloat(static_cast<double>(value)); }
  double GetAsFloat() const override;
  // Infinities and NaN are refused (EConvertError).
  void WriteAsFloat(double value) override;
};

class TCurrencyField : public TFloatField {
 public:
  TCurrencyField() : TFloatField(ftCurrency) {}

 protected:
  Variant GetAsVariant() const override { return Variant::Currency(GetAsFloat()); }
};

class TBCDField : public TFloatField {
 public:
  TBCDField() : TFloatField(ftBCD) {}

 protected:
  Variant GetAsVariant() const override { return Variant::Currency(GetAsFloat()); }
  // The exact decimal text ("-12.5", "0.0001").
  std::string GetAsString() const override;
  double GetAsFloat() const override;
  // Rounds to four decimals; beyond the 64-bit range raises "BCD overflow".
  void WriteAsFloat(double value) override;
};

}  // namespace vl
