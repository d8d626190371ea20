/*
 * Stores colours as text entries: both methods go through ColorToString, and ReadColor turns the
 * stored text back with StringToColor.
 */
#include "app/ini_plus.h"

namespace vl {

TColor TIniPlus::ReadColor(std::string_view section, std::string_view key,
                           TColor default_color) const {
  return StringToColor(ReadString(section, key, ColorToString(default_color)))
      .value_or(default_color);
}

void TIniPlus::WriteColor(std::string_view section, std::string_view key, TColor color) {
  WriteString(section, key, ColorToString(color));
}

}  // namespace vl
