// TBooleanField (ftBoolean). Its text is "True" or "False"; written text is
// taken without case and may be any leading part of either word ("t",
// "fal"); anything else raises EDatabaseError "'<text>' is not a valid
// boolean value for field '<name>'".
//
// Thread use: as TField.
#pragma once

#include "platform/field.h"

namespace vl {

class TBooleanField : public TField {
 public:
  TBooleanField() : TField(ftBoolean, 0) {}
  size_t DataSize() const override { return 2; }

 protected:
  int DefaultWidth() const override { return 5; }
  Variant GetAsVariant() const override { return Variant(GetAsBoolean()); }
  void SetVariant(const Variant& value) override { WriteAsBoolean(value.AsBoolean()); }
  std::string GetAsString() const override;
  void WriteAsString(std::string_view value) override;
  bool GetAsBoolean() const override;
  void WriteAsBoolean(bool value) override;
};

}  // namespace vl
