/*
 * Composes paths and probes the file system, reporting failure through the return value: an empty
 * string or false. ForceAppFolderPath builds on BuildAppFolderPath and creates what that function
 * only names; the other routines are independent of each other. Whatever IsFileInUse opens or
 * locks is released before it returns, so its answer describes one moment and reserves nothing for
 * the caller.
 */
#include "lib/ui/file_routines.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "lib/file_name_text.h"
#include "platform/private_file.h"

namespace vl {

std::string GetUniqueTempFileName(std::string_view folder) {
  std::string prefix(folder);
  struct stat st;
  if (prefix.empty() || ::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  IncludeTrailingBackslashStr(prefix);
  prefix += "TMP";
  // The counter wraps to 0 after 4294967295, which ends the loop and gives an empty name. With
  // TMP1 and TMP2 present the result ends in TMP3.
  for (uint32_t n = 1; n != 0; ++n) {
    std::string name = prefix + std::to_string(n);
    // lstat looks at the entry itself, so a link whose target is gone still counts as a taken
    // name.
    if (::lstat(name.c_str(), &st) == 0) continue;
    // ENOENT alone proves the name free. After another error the next numbers would tell no more,
    // so the search stops.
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
  // A failed open counts as in use whatever its cause, including a file that vanished after the
  // stat above.
  if (fd < 0) return true;
  // LOCK_NB makes a held lock fail at once instead of waiting. flock is advisory: it detects
  // programs that lock the file, not ones that merely have it open.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);  // releases the lock with the description
  return !locked;
}

std::string BuildAppFolderPath(std::string_view base, std::string_view company,
                               std::string_view product) {
  std::string path(base);
  IncludeTrailingBackslashStr(path);
  path += company;
  // With base "/data" and an empty company the path already ends with "/" here, so product "App"
  // gives "/data/App".
  IncludeTrailingBackslashStr(path);
  path += product;
  return path;
}

std::string ForceAppFolderPath(std::string_view base, std::string_view company,
                               std::string_view product) {
  if (base.empty()) return {};
  std::string path = BuildAppFolderPath(base, company, product);
  // The folders hold the user files and the settings: their owner's only.
  if (!MakePrivateFolders(path)) return {};
  IncludeTrailingBackslashStr(path);
  return path;
}

std::string WriteFailureCause(int error, const std::string& detail) {
  switch (error) {
    case 0:
      return detail.empty() ? "The file could not be written." : detail;
    case ENOSPC:
      return "The disk is full.";
    case EDQUOT:
      return "Your disk quota is used up.";
    case EFBIG:
      return "The file would be larger than the system allows a file to be.";
    case EROFS:
      return "The disk can only be read, not written.";
    case EACCES:
    case EPERM:
      return "You do not have permission to write in that folder.";
    case EIO:
      return "The disk reported an error while writing.";
    default:
      return std::string(std::strerror(error)) + ".";
  }
}

}  // namespace vl
