// TIniPlus: the INI file of the grid layout, with colour entries.
//
// Thread use: as TIniFile.
#pragma once

#include <string_view>

#include "app/color_text.h"
#include "app/ini_file.h"

namespace vl {

class TIniPlus : public TIniFile {
 public:
  using TIniFile::TIniFile;

  // The colour of the entry; default_color when there is none or its text is
  // not a colour.
  TColor ReadColor(std::string_view section, std::string_view key, TColor default_color) const;
  void WriteColor(std::string_view section, std::string_view key, TColor color);
};

}  // namespace vl
