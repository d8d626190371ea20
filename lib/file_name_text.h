// File-name text routines of the application. Paths use "/"; the file-name
// part of a path also ends at a "\", so names written with either separator
// give the same name.
//
// Thread use: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// Appends the path delimiter "/" to a non-empty s that does not end with one.
void IncludeTrailingBackslashStr(std::string& s);

// s up to, not including, its last "."; s itself when it has no ".".
std::string RemoveFileExtStr(std::string_view s);

// RemoveFileExtStr of the file-name part of path: "My.Accounts" for
// ".../My.Accounts.vltlgr".
std::string ExtractFileNameNoExt(std::string_view path);

}  // namespace vl
