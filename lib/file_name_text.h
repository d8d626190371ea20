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

// path with "." + ext added when its file-name part has no extension: no
// ".", or final dots only, which the extension replaces ("/a/b" and "/a/b."
// both give "/a/b.vltlgr"); an extension typed ("/a/b.txt") is kept. A path
// whose file-name part is empty or dots only is returned as it is.
std::string AddMissingFileExt(std::string_view path, std::string_view ext);

}  // namespace vl
