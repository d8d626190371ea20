/*
 * Holds each setting as text in one fixed form for its type. The constructor, SetDataType and the
 * public setters pass text through NormaliseSettingValue, and AsBoolean and AsInteger parse it
 * back on each call; SetRawValue alone stores text untouched. TBrxAppSettingDefs keeps the
 * definitions in the order they were added and finds them by name.
 */
#include "app/setting_defs.h"

#include <algorithm>

#include "lib/safe_convert.h"
#include "lib/string_manager.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace vl {
namespace {

const char* BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace

std::string NormaliseSettingValue(std::string_view text, TBrxAppSettingDataType type) {
  switch (type) {
    case TBrxAppSettingDataType::asdtBoolean:
      return BoolText(StrToBoolSafe(text));
    case TBrxAppSettingDataType::asdtInteger:
      return IntToStr(StrToIntSafe(text));
    case TBrxAppSettingDataType::asdtString:
      break;
  }
  std::string value(Trim(text));
  // Each CR and each LF becomes its own blank, so "one\r\ntwo" ends up with two blanks between the
  // words.
  std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return value;
}

// value_ is copied from default_value_, so default_value_ must stay declared before it in the
// class.
TBrxAppSettingDef::TBrxAppSettingDef(std::string setting_name, std::string caption, bool hidden,
                                     TBrxAppSettingDataType data_type,
                                     std::string_view default_value)
    : setting_name_(std::move(setting_name)),
      caption_(std::move(caption)),
      hidden_(hidden),
      data_type_(data_type),
      default_value_(NormaliseSettingValue(default_value, data_type)),
      value_(default_value_) {}

// The change can lose data: "hello" made an integer becomes "0", and going back to string leaves
// "0".
void TBrxAppSettingDef::SetDataType(TBrxAppSettingDataType data_type) {
  data_type_ = data_type;
  default_value_ = NormaliseSettingValue(default_value_, data_type_);
  value_ = NormaliseSettingValue(value_, data_type_);
}

// The current value does not follow; Reset is what copies the new default into it.
void TBrxAppSettingDef::SetDefaultValue(std::string_view text) {
  default_value_ = NormaliseSettingValue(text, data_type_);
}

void TBrxAppSettingDef::SetValue(std::string_view text) {
  value_ = NormaliseSettingValue(text, data_type_);
}

void TBrxAppSettingDef::SetRawValue(std::string text) { value_ = std::move(text); }

bool TBrxAppSettingDef::AsBoolean() const { return StrToBoolSafe(value_); }

void TBrxAppSettingDef::SetAsBoolean(bool value) { SetValue(BoolText(value)); }

int32_t TBrxAppSettingDef::AsInteger() const { return StrToIntSafe(value_); }

void TBrxAppSettingDef::SetAsInteger(int32_t value) { SetValue(IntToStr(value)); }

TBrxAppSettingDef& TBrxAppSettingDefs::Add(std::string setting_name, std::string caption,
                                           bool hidden, TBrxAppSettingDataType data_type,
                                           std::string_view default_value) {
  // Each definition is its own heap object, so growth of the vector leaves earlier references
  // valid. Names are not checked for duplicates: of two equal ones FindDef returns the first.
  defs_.push_back(std::make_unique<TBrxAppSettingDef>(std::move(setting_name), std::move(caption),
                                                      hidden, data_type, default_value));
  return *defs_.back();
}

TBrxAppSettingDef* TBrxAppSettingDefs::FindDef(std::string_view name) {
  for (const auto& def : defs_) {
    if (StringManager.SameText(def->SettingName(), name)) return def.get();
  }
  return nullptr;
}

const TBrxAppSettingDef* TBrxAppSettingDefs::FindDef(std::string_view name) const {
  return const_cast<TBrxAppSettingDefs*>(this)->FindDef(name);
}

}  // namespace vl
