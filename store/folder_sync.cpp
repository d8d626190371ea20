#include "store/folder_sync.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "store/disk_file.h"

namespace vl {

namespace {

TFolderEntries& SystemEntries() {
  static TFolderEntries system;
  return system;
}

TFolderEntries* installed = nullptr;

// A refused change of a name is said by its cause when the disk refused
// it; a name that exists or is missing is the caller's to handle.
bool NoteRefusal(bool done) {
  if (!done && (errno == ENOSPC || errno == EDQUOT || errno == EIO || errno == EROFS))
    NoteDiskError(errno);
  return done;
}

TFolderEntries& Entries() { return installed != nullptr ? *installed : SystemEntries(); }

}  // namespace

bool TFolderEntries::Rename(const std::string& from, const std::string& to, bool replace) {
  if (replace) return ::rename(from.c_str(), to.c_str()) == 0;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails on an existing
  // target just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  return ::unlink(from.c_str()) == 0;
}

bool TFolderEntries::Remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool TFolderEntries::Sync(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;  // for the caller's note of a refusal
  return synced;
}

TFolderEntriesScope::TFolderEntriesScope(TFolderEntries& entries) : previous_(installed) {
  installed = &entries;
}

TFolderEntriesScope::~TFolderEntriesScope() { installed = previous_; }

bool SyncFolder(const std::string& folder) { return NoteRefusal(Entries().Sync(folder)); }

bool RenameNoReplace(const std::string& from, const std::string& to) {
  return NoteRefusal(Entries().Rename(from, to, false));
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return NoteRefusal(Entries().Rename(from, to, true));
}

bool RemoveEntry(const std::string& path) { return NoteRefusal(Entries().Remove(path)); }

}  // namespace vl
