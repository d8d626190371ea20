/*
 * Creates, copies and re-modes files and folders so that their permission bits come out exact
 * whatever the umask. Each mode change goes through an open descriptor and SetOpenFileMode; the
 * functions taking a path open it first. Failures travel in errno, which CloseKeepingErrno guards
 * during clean-up, until CopyToPrivateFile turns them into an error_code.
 */
#include "platform/private_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl {

namespace {

// Call this before anything else that may change errno, such as a close.
std::error_code LastError() { return {errno, std::generic_category()}; }

// Closes fd keeping the errno of an earlier failure.
void CloseKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

// Sets the mode of the folder at path (just made by us) through a descriptor,
// so that a name swapped for a link meanwhile is not followed.
bool SetFolderMode(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool set = SetOpenFileMode(fd, mode);
  CloseKeepingErrno(fd);
  return set;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that returns 0 sets no errno, so one is supplied; otherwise the caller would
      // report a stale error.
      if (put == 0) errno = EIO;
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

bool SetOpenFileMode(int fd, mode_t mode) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  // Skipping the needless fchmod lets a file that already has the right mode pass even when this
  // process does not own it.
  if ((st.st_mode & 07777) == mode) return true;
  return ::fchmod(fd, mode) == 0;
}

int OpenPrivateFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CREAT, kPrivateFileMode);
  if (fd < 0) return -1;
  // The mode given to open applies only to a new file and is narrowed by the umask, so it is set
  // again here.
  if (!SetOpenFileMode(fd, kPrivateFileMode)) {
    CloseKeepingErrno(fd);
    return -1;
  }
  return fd;
}

bool CopyFileMode(const std::string& model, const std::string& path) {
  struct stat st;
  if (::stat(model.c_str(), &st) != 0) return false;
  // O_NONBLOCK keeps the open from waiting for a writer when path names a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  const bool set = SetOpenFileMode(fd, st.st_mode & 07777);
  CloseKeepingErrno(fd);
  return set;
}

bool MakePrivateFolders(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  // Starting at 1 skips the root slash: "/a/b" is tried as "/a" and then, with end at npos, as the
  // whole path.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string level = path.substr(0, end);
    // A level ending in a slash comes from a doubled or trailing one and was handled already:
    // "a//b" gives "a", "a/" and "a//b".
    if (!level.empty() && level.back() != '/' && ::stat(level.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      // Another process may make the folder after the stat; the resulting EEXIST is accepted and
      // that folder keeps its mode.
      if (::mkdir(level.c_str(), kPrivateFolderMode) == 0) {
        // The umask may have taken the owner's own bits away.
        if (!SetFolderMode(level, kPrivateFolderMode)) return false;
      } else if (errno != EEXIST) {
        return false;
      }
    }
    if (end == std::string::npos) break;
  }
  // The loop tests only that levels exist, so a plain file at path is caught here.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::error_code CopyToPrivateFile(const std::string& from, const std::string& to,
                                  const std::function<bool(int64_t copied, int64_t size)>& progress) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return LastError();
  struct stat st {};
  std::error_code error;
  if (::fstat(in, &st) != 0) {
    error = LastError();
  } else if (!S_ISREG(st.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
  }
  if (error) {
    ::close(in);
    return error;
  }
  // O_EXCL refuses an existing file, so the unlink at the end can only follow a creation made
  // here.
  const int out = OpenPrivateFile(to, O_WRONLY | O_EXCL | O_CLOEXEC);
  if (out < 0) {
    error = LastError();
    ::close(in);
    return error;
  }
  // Runs before each read, including the one that finds the end of the file, so a false there
  // cancels even when all bytes are copied.
  const auto stopped = [&](int64_t copied) {
    if (!progress || progress(copied, st.st_size)) return false;
    error = std::make_error_code(std::errc::operation_canceled);
    return true;
  };
  char buffer[65536];
  int64_t copied = 0;
  for (;;) {
    if (stopped(copied)) break;
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || (got > 0 && !WriteAll(out, buffer, static_cast<size_t>(got)))) {
      error = LastError();
      break;
    }
    if (got == 0) {
      if (::fsync(out) != 0) error = LastError();
      break;
    }
    copied += got;
  }
  ::close(in);
  // close can report a delayed write failure, but an earlier error is kept as the cause.
  if (::close(out) != 0 && !error) error = LastError();
  if (error) ::unlink(to.c_str());
  return error;
}

}  // namespace vl
