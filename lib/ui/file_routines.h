// File and folder routines of the application: a free temporary name, the
// in-use test of a user file, and the per-user folders of the program.
// Paths use "/".
//
// Thread use: functions without shared state; the file system may change
// between a test here and the caller's use of its answer.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// folder, "/", "TMP" and the first n of 1, 2, 3, ... for which no entry of
// that name exists in folder. Empty when folder is not an existing folder
// or when the names cannot be checked (no permission to look into it).
std::string GetUniqueTempFileName(std::string_view folder);

// The file exists (a regular file, or a link to one) and cannot be opened
// for reading and writing with an exclusive lock: another program holds it
// open (as the store holds a user file), or it may not be written.
bool IsFileInUse(std::string_view file_name);

// base, "/" when it does not end with one, company, "/" when it does not end
// with one, product. An empty part adds no "/".
std::string BuildAppFolderPath(std::string_view base, std::string_view company,
                               std::string_view product);

// Creates the folder BuildAppFolderPath(base, company, product) with every
// missing level (each made 0700: readable by its owner only) and returns it with a trailing "/"; empty when it cannot be
// created or when base is empty (the standard folder is unknown, and a
// relative path would land in the working folder).
std::string ForceAppFolderPath(std::string_view base, std::string_view company,
                               std::string_view product);

// Why a file could not be written, in the user's words: from the system's
// error number (errno) when one is known, else the program's own detail.
std::string WriteFailureCause(int error, const std::string& detail);

}  // namespace vl
