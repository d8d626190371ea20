// Sets the process's umask for the length of a scope and restores it: the
// tests of file modes run under a permissive umask (0), so that only the
// program's own modes narrow what it creates.
#pragma once

#include <sys/stat.h>

#include <string>

namespace vl {

class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskScope() { ::umask(saved_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t saved_;
};

// The permission bits of the file at path (following links); -1 when it
// cannot be reached.
inline int FileMode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

}  // namespace vl
