// TDateTimeField (ftDateTime) with TDateField (ftDate) and TTimeField
// (ftTime). Values are TDateTime; the native forms are the time-stamp parts
// of platform/date_time.h (see platform/field.h). Text uses the fixed forms
// "yyyy-mm-dd", "hh:nn:ss[.zzz]" and the two joined by a blank. A native
// value outside the valid dates (a damaged record) raises EConvertError when
// read, never a wrong date.
//
// Thread use: as TField.
#pragma once

#include "platform/field.h"

namespace vl {

class TDateTimeField : public TField {
 public:
  TDateTimeField() : TDateTimeField(ftDateTime) {}
  size_t DataSize() const override { return 8; }

 protected:
  explicit TDateTimeField(TFieldType type) : TField(type, 0) {}
  int DefaultWidth() const override { return DataType() == ftDateTime ? 18 : 10; }
  Variant GetAsVariant() const override { return Variant::Date(GetAsDateTime()); }
  void SetVariant(const Variant& value) override { WriteAsDateTime(value.AsDateTime()); }
  std::string GetAsString() const override;
  void WriteAsString(std::string_view value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void WriteAsFloat(double value) override { WriteAsDateTime(value); }
  TDateTime GetAsDateTime() const override;
  void WriteAsDateTime(TDateTime value) override;
};

class TDateField : public TDateTimeField {
 public:
  TDateField() : TDateTimeField(ftDate) {}
};

class TTimeField : public TDateTimeField {
 public:
  TTimeField() : TDateTimeField(ftTime) {}
};

}  // namespace vl
