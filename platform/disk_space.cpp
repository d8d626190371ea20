/*
 * Answers from a stored figure when one is set, else from statvfs.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <atomic>

namespace vl {
namespace {

// -1 means no override; 0 is a valid forced figure, a full disk.
std::atomic<int64_t> g_override{-1};

}  // namespace

int64_t FreeDiskSpace(const std::string& folder) {
  if (const int64_t forced = g_override.load(); forced >= 0) return forced;
  struct statvfs fs;
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return -1;
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

void SetFreeDiskSpaceForTesting(int64_t bytes) { g_override.store(bytes < 0 ? -1 : bytes); }

}  // namespace vl
