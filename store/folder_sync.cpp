#include "store/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

namespace vl {

bool SyncFolder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace vl
