// Sizes of files and of free disk space as the program shows them.
//
// A megabyte is 1,000,000 bytes, as the desktop's file managers count it, so
// that a figure the program gives reads the same as the one the user sees
// beside the file or the disk.
//
// Thread use: pure functions.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

// bytes in megabytes with one decimal: "185.4 MB" for 185,400,000 bytes.
std::string MegabytesText(int64_t bytes);

}  // namespace vl
