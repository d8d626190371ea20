// The program's globals: where its settings and user files live, the open
// user file and the folder the file dialogs offer first. The data module
// sets them when it is created; the windows read and change them.
//
// Paths use "/"; a folder ends with "/", or is empty when it could not be
// made (the settings files are then not written at all).
//
// Thread use: the GUI thread.
#pragma once

#include <array>
#include <string>

namespace vl {

inline constexpr char kAppTitle[] = "Vaultledger";
inline constexpr char kUserFileExt[] = "vltlgr";
inline constexpr char kCompanyFolder[] = "BRX Software";
inline constexpr char kProductFolder[] = "Vaultledger";

extern std::string UserFilesFolder;
extern std::string SettingsFolder;
extern std::string SettingsFileName;
extern std::string GridSettingsFileName;
extern std::string FormSettingsFileName;
// The open user file's full name; empty when none is open.
extern std::string CurrentFile;
extern std::string LastFolder;

inline constexpr std::array<const char*, 5> UrlPrefixes = {"www.", "http://", "https://",
                                                            "ftp://", "ftp."};

}  // namespace vl
