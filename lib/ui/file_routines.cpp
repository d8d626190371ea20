#include "lib/ui/file_routines.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "lib/file_name_text.h"

namespace vl {

std::string GetUniqueTempFileName(std::string_view folder) {
  std::string prefix(folder);
  struct stat st;
  if (prefix.empty() || ::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  IncludeTrailingBackslashStr(prefix);
  prefix += "TMP";
  for (uint32_t n = 1; n != 0; ++n) {
    std::string name = prefix + std::to_string(n);
    if (::lstat(name.c_str(), &st) == 0) continue;
    if (errno == ENOENT) return name;
    return {};
  }
  return {};
}

bool IsFileInUse(std::string_view file_name) {
  const std::string name(file_name);
  struct stat st;
  if (name.empty() || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // O_NONBLOCK: a name swapped for a special file meanwhile must not hang us.
  const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return true;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);  // releases the lock with the description
  return !locked;
}

std::string BuildAppFolderPath(std::string_view base, std::string_view company,
                               std::string_view product) {
  std::string path(base);
  IncludeTrailingBackslashStr(path);
  path += company;
  IncludeTrailingBackslashStr(path);
  path += product;
  return path;
}

std::string ForceAppFolderPath(std::string_view base, std::string_view company,
                               std::string_view product) {
  if (base.empty()) return {};
  std::string path = BuildAppFolderPath(base, company, product);
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error || !std::filesystem::is_directory(path, error) || error) return {};
  IncludeTrailingBackslashStr(path);
  return path;
}

}  // namespace vl
