// Whole small files read into memory and written by replacement: the
// program's settings and layout files.
//
// Writing never changes the old file in place: the new contents go to a
// temporary file beside it (same folder, so the rename stays on one file
// system), which is flushed to disk and then renamed over the old name. A
// crash or a failed write therefore leaves either the old file or the new
// one, never a mixture; on failure the temporary file is removed and the old
// file is untouched.
//
// Thread use: free functions; two writers of one path at a time each get a
// temporary file of their own, and the last rename wins.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exception.h"

namespace vl {

// A file that cannot be read or written; the message names the file and the
// system's reason.
class EFileError : public Exception {
 public:
  using Exception::Exception;
};

// The contents of the file at path, or nullopt when there is no such file or
// it is not a regular file (a pipe, a device, a folder): such a name is
// skipped, never waited on. Raises EFileError when it cannot be read or is
// larger than max_size bytes.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t max_size);

// Makes contents the file at path, replacing any old file as described
// above. The new file is readable and writable by its owner only. Raises
// EFileError when it cannot.
void ReplaceFileContents(const std::string& path, std::string_view contents);

}  // namespace vl
