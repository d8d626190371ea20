/*
 * Defines the shared path strings, which start empty until other code assigns them.
 */
#include "app/app_globals.h"

namespace vl {

std::string UserFilesFolder;
std::string SettingsFolder;
std::string SettingsFileName;
std::string GridSettingsFileName;
std::string FormSettingsFileName;
std::string CurrentFile;
std::string LastFolder;

}  // namespace vl
