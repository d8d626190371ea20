/*
 * Fills a list of setting definitions, one Add call each: the stored name, the text for the user,
 * whether it is hidden, its type and its default. The names are also the keys by which other code
 * looks settings up, as TDM does with "SortOrder", so renaming one here breaks that lookup.
 */
#include "app/application_settings.h"

namespace vl {

void DefineApplicationSettings(TBrxAppSettingDefs& defs) {
  constexpr auto kString = TBrxAppSettingDataType::asdtString;
  constexpr auto kBoolean = TBrxAppSettingDataType::asdtBoolean;
  constexpr auto kInteger = TBrxAppSettingDataType::asdtInteger;
  constexpr bool kHidden = true;
  constexpr bool kShown = false;
  defs.Add("LastOpenFile", "Last Open File", kHidden, kString, "");
  // Defaults are given as text whatever the type, so a boolean takes "False" and an integer "8".
  defs.Add("OpenFileAtStartup", "Open file at startup", kShown, kBoolean, "False");
  // Offered and stored; the window placement is saved and restored whatever
  // its value.
  defs.Add("SaveWinPlacement", "Remember window placement", kShown, kBoolean, "False");
  defs.Add("MaskLoginID", "Mask Login ID", kShown, kBoolean, "False");
  defs.Add("MaskPassword", "Mask Password", kShown, kBoolean, "False");
  defs.Add("PasswordLength", "Password Length", kHidden, kInteger, "8");
  defs.Add("PasswordDigits", "Password Digits", kHidden, kInteger, "3");
  defs.Add("UseTrayIcon", "Icon in system tray", kShown, kBoolean, "False");
  defs.Add("CloseToTray", "Close to tray (if 'Icon in system tray' is active)", kShown, kBoolean,
           "False");
  defs.Add("DetailsPosition", "Details Position", kHidden, kString, "Right");
  defs.Add("DetailsVisible", "Details Visible", kHidden, kBoolean, "True");
  defs.Add("SidebarVisible", "Sidebar Visible", kHidden, kBoolean, "True");
  defs.Add("PasswordOnRestoreFromTray", "Password on restore from tray", kShown, kBoolean,
           "False");
  // The default is also the name of an index of "Accounts": opening a user file passes this
  // setting to SetIndexName, and falls back to an empty index name if that open fails.
  defs.Add("SortOrder", "Sort Order", kHidden, kString, "Account Name");
  defs.Add("AccountType", "Account Type", kHidden, kString, "Show All");
  defs.Add("Category", "Category", kHidden, kString, "Show All");
}

}  // namespace vl
