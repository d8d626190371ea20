/*
 * Moves setting values between the definitions and a text file of name=value lines. Load walks the
 * definitions, not the lines, and stores each value according to its type; Save rebuilds the whole
 * text from the definitions. GetString and SetString reach one value by name.
 */
#include "app/settings.h"

#include <optional>

#include "lib/string_list.h"
#include "lib/text_file.h"
#include "platform/text.h"

namespace vl {
namespace {

[[noreturn]] void NotFound(std::string_view name) {
  throw EAppSettingError("TBrxAppSettingDef item: \"" + std::string(name) + "\" not found.");
}

}  // namespace

void TBrxAppSettings::SetFileName(std::string_view file_name) {
  file_name_ = std::string(Trim(file_name));
}

void TBrxAppSettings::SetIniSection(std::string_view section) {
  ini_section_ = std::string(Trim(section));
}

void TBrxAppSettings::ResetToDefaults() {
  for (size_t i = 0; i < defs_.Count(); ++i) defs_[i].Reset();
}

void TBrxAppSettings::Load() {
  ResetToDefaults();
  const std::optional<std::string> text = ReadSmallFile(file_name_, kMaxFileSize);
  if (!text) return;
  TBrxStringList lines;
  lines.SetText(*text);
  for (size_t i = 0; i < defs_.Count(); ++i) {
    TBrxAppSettingDef& def = defs_[i];
    // This test keeps a missing line apart from a bad value: a boolean with default "True" and no
    // line stays "True", while a line that does not convert gives "False".
    const std::ptrdiff_t line = lines.IndexOfName(def.SettingName());
    if (line < 0) continue;
    switch (def.DataType()) {
      case TBrxAppSettingDataType::asdtString:
        def.SetRawValue(lines.GetNameValue(def.SettingName(), ""));
        break;
      case TBrxAppSettingDataType::asdtBoolean:
        def.SetAsBoolean(lines.GetNameBoolean(def.SettingName(), false));
        break;
      case TBrxAppSettingDataType::asdtInteger:
        def.SetAsInteger(lines.GetNameInteger(def.SettingName(), 0));
        break;
    }
  }
}

void TBrxAppSettings::Save() const {
  // The text starts empty, so lines of unknown names in the old file are dropped.
  TBrxStringList lines;
  for (size_t i = 0; i < defs_.Count(); ++i) {
    lines.SetNameValue(defs_[i].SettingName(), defs_[i].AsString());
  }
  ReplaceFileContents(file_name_, lines.Text());
}

void TBrxAppSettings::GetString(std::string_view name, std::string& value) const {
  const TBrxAppSettingDef* def = FindDef(name);
  // NotFound throws, so value is left untouched for an unknown name.
  if (def == nullptr) NotFound(name);
  value = def->AsString();
}

void TBrxAppSettings::SetString(std::string_view name, std::string_view value) {
  TBrxAppSettingDef* def = FindDef(name);
  if (def == nullptr) NotFound(name);
  def->SetValue(value);
}

}  // namespace vl
