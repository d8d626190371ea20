#include "lib/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/private_file.h"

namespace vl {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw EFileError(what + " \"" + path + "\": " + std::strerror(error) + ".");
}

// Closes the descriptor when the scope ends, unless released.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void WriteAll(int fd, std::string_view contents, const std::string& path) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", path, errno);
    }
    contents.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::string& path, size_t max_size) {
  // O_NONBLOCK: a named pipe in the file's place opens at once instead of
  // waiting for a writer; the type is then checked on what was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // A socket in the file's place cannot be opened at all (ENXIO).
    if (errno == ENOENT || errno == ENXIO) return std::nullopt;
    Fail("Cannot open", path, errno);
  }
  FdCloser closer(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) Fail("Cannot read", path, errno);
  // A pipe, a device or a folder holds no settings of ours.
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  std::string contents;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read", path, errno);
    }
    if (got == 0) break;
    if (contents.size() + static_cast<size_t>(got) > max_size) Fail("Cannot read", path, EFBIG);
    contents.append(buffer, static_cast<size_t>(got));
  }
  return contents;
}

void ReplaceFileContents(const std::string& path, std::string_view contents) {
  if (path.empty()) throw EFileError("Cannot write a file without a name.");
  std::string temp_name = path + ".XXXXXX";
  std::vector<char> name(temp_name.begin(), temp_name.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) Fail("Cannot create a file beside", path, errno);
  temp_name.assign(name.data());
  FdCloser closer(fd);
  try {
    // Made 0600 already, unless the umask took the owner's bits away.
    if (!SetOpenFileMode(fd, kPrivateFileMode)) Fail("Cannot create a file beside", path, errno);
    WriteAll(fd, contents, path);
    if (::fsync(fd) != 0) Fail("Cannot write", path, errno);
    if (::close(closer.Release()) != 0) Fail("Cannot write", path, errno);
    if (::rename(temp_name.c_str(), path.c_str()) != 0) Fail("Cannot replace", path, errno);
  } catch (...) {
    ::unlink(temp_name.c_str());
    throw;
  }
  // Make the rename itself durable. The new contents are in place already, so
  // a failure here is not reported: the caller could do nothing about it.
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace vl
