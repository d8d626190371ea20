// TBrxAppSettings: the application's typed settings and their file,
// "Settings.ini".
//
// File format: plain text, one line per definition in definition order, of
// the setting name, "=" and the value (booleans "True" or "False", integers
// in decimal, strings trimmed), each line ended by CR LF. Every definition is
// written, also one equal to its default. Reading matches names
// case-insensitively and takes the first line with the name; lines of
// unknown names are ignored.
//
// Ownership: owns its definitions (see app/setting_defs.h for how long
// pointers to them stay valid).
//
// Thread use: none; the GUI thread only.
#pragma once

#include <string>
#include <string_view>

#include "app/setting_defs.h"
#include "platform/exception.h"

namespace vl {

// A setting name that has no definition.
class EAppSettingError : public Exception {
 public:
  using Exception::Exception;
};

class TBrxAppSettings {
 public:
  // The largest settings file that Load reads; a larger one is refused.
  static constexpr size_t kMaxFileSize = 1 << 20;

  TBrxAppSettingDefs& AppSettingDefs() { return defs_; }
  const TBrxAppSettingDefs& AppSettingDefs() const { return defs_; }

  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string_view file_name);  // stored trimmed
  // Kept for the settings component's published interface; the file format
  // has no sections and does not use it.
  const std::string& IniSection() const { return ini_section_; }
  void SetIniSection(std::string_view section);  // stored trimmed

  // Every value := its default.
  void ResetToDefaults();

  // ResetToDefaults, then the values of FileName when that file exists: a
  // string as written on its line; a boolean or integer converted, False or 0
  // when the line's value does not convert; a definition without a line
  // keeps its default. Raises EFileError when the file exists but cannot be
  // read or exceeds kMaxFileSize (the values are then the defaults).
  void Load();

  // Writes every definition to FileName, replacing the old file at once
  // (lib/text_file.h). Raises EFileError when it cannot.
  void Save() const;

  // The definition of name (case-insensitive), or nullptr.
  TBrxAppSettingDef* FindDef(std::string_view name) { return defs_.FindDef(name); }
  const TBrxAppSettingDef* FindDef(std::string_view name) const { return defs_.FindDef(name); }

  // The value of name, and setting it (normalised). Both raise
  // EAppSettingError when name has no definition.
  void GetString(std::string_view name, std::string& value) const;
  void SetString(std::string_view name, std::string_view value);

 private:
  TBrxAppSettingDefs defs_;
  std::string file_name_;
  std::string ini_section_;
};

}  // namespace vl
