// The settings the program defines, in the order they are written to
// "Settings.ini", and the names of the files and sections that keep what the
// program remembers between runs (all in the settings folder).
#pragma once

#include "app/setting_defs.h"

namespace vl {

inline constexpr char kSettingsFileName[] = "Settings.ini";
inline constexpr char kGridSettingsFileName[] = "Grid Settings.ini";
inline constexpr char kFormSettingsFileName[] = "Form Settings.ini";
// The main window's name: its placement section and the first part of its
// grid's layout sections.
inline constexpr char kMainWindowName[] = "Main";

// Appends the program's 16 setting definitions to defs.
void DefineApplicationSettings(TBrxAppSettingDefs& defs);

}  // namespace vl
