// The settings the program defines, in the order they are written to
// "Settings.ini".
#pragma once

#include "app/setting_defs.h"

namespace vl {

// Appends the program's 16 setting definitions to defs.
void DefineApplicationSettings(TBrxAppSettingDefs& defs);

}  // namespace vl
