// The definitions of the application's typed settings: one TBrxAppSettingDef
// per setting (its name in the file, its caption in the settings dialog, its
// type, default and current value) and the collection that holds them.
//
// Invariants:
//  1. DefaultValue and Value are always normalised for DataType
//     (NormaliseSettingValue), except that a string read from the settings
//     file is kept as written (TBrxAppSettings::Load).
//  2. A string value holds no line break, so that it stays one line of the
//     settings file.
//
// Ownership: TBrxAppSettingDefs owns its definitions; a pointer or reference
// to one stays valid until Clear() or the collection's destruction.
//
// Thread use: none; the GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class TBrxAppSettingDataType : uint8_t { asdtString, asdtBoolean, asdtInteger };

// text as a value of the type: string: trimmed, with each CR and LF turned
// into a blank; boolean: "True" or "False" (StrToBoolSafe: "False" when text
// does not convert); integer: decimal text (StrToIntSafe: "0" when text is
// not an integer).
std::string NormaliseSettingValue(std::string_view text, TBrxAppSettingDataType type);

class TBrxAppSettingDef {
 public:
  TBrxAppSettingDef(std::string setting_name, std::string caption, bool hidden,
                    TBrxAppSettingDataType data_type, std::string_view default_value);

  const std::string& SettingName() const { return setting_name_; }
  const std::string& Caption() const { return caption_; }
  bool Hidden() const { return hidden_; }
  TBrxAppSettingDataType DataType() const { return data_type_; }
  const std::string& DefaultValue() const { return default_value_; }

  // Changing the type normalises the default and the value for the new one.
  void SetDataType(TBrxAppSettingDataType data_type);
  void SetDefaultValue(std::string_view text);

  const std::string& AsString() const { return value_; }
  // Value := NormaliseSettingValue(text).
  void SetValue(std::string_view text);
  // The value converted (false / 0 when it does not convert).
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);

  // Value := DefaultValue.
  void Reset() { value_ = default_value_; }

 private:
  friend class TBrxAppSettings;  // stores strings read from the file as written
  void SetRawValue(std::string text);

  std::string setting_name_;
  std::string caption_;
  bool hidden_;
  TBrxAppSettingDataType data_type_;
  std::string default_value_;
  std::string value_;
};

class TBrxAppSettingDefs {
 public:
  TBrxAppSettingDef& Add(std::string setting_name, std::string caption, bool hidden,
                         TBrxAppSettingDataType data_type, std::string_view default_value);
  void Clear() { defs_.clear(); }

  size_t Count() const { return defs_.size(); }
  TBrxAppSettingDef& operator[](size_t index) { return *defs_.at(index); }
  const TBrxAppSettingDef& operator[](size_t index) const { return *defs_.at(index); }

  // The definition whose SettingName equals name case-insensitively
  // (TStringManager::SameText), or nullptr.
  TBrxAppSettingDef* FindDef(std::string_view name);
  const TBrxAppSettingDef* FindDef(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TBrxAppSettingDef>> defs_;
};

}  // namespace vl
