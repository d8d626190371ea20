// The wrappers must be the plain C library entry points, never the checked
// inline forms that fortified headers put in their place.
#undef _FORTIFY_SOURCE
#include "platform/io_faults/io_faults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace vl::io_faults {
namespace {

// The one record behind the wrappers and the control functions, read and written only under its
// lock. Each call to Arm starts it afresh.
struct TState {
  std::mutex lock;
  bool armed = false;
  TIoFaultPlan plan;
  int64_t steps = 0;
  bool injected = false;
  bool failing = false;     // a persistent fault, or the rest of a partial write
};

// Built on first use, so a wrapper called during start-up, before other static objects are ready,
// still finds a valid state.
TState& State() {
  static TState* state = new TState;  // never freed: wrappers may run at exit
  return *state;
}

// RTLD_NEXT looks for the name after this object in the search order, which finds the C library's
// function. A plain lookup could return the wrapper itself and recurse without end. F must match
// that function's signature, since the cast checks nothing.
template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// A bare prefix match is not enough: with folder "/t/in", "/t/in/x" counts, but "/t/inside/x" does
// not, because the character after the prefix is "s". The last test serves the folder "/", whose
// own slash is already the separator.
bool Under(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

// Gives an empty string when the link cannot be read. Under refuses an empty path, so such a call
// goes uncounted to the real function. readlink adds no terminator, hence the explicit length.
std::string PathOfFd(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// Joins text only: links and ".." stay as written, so the folder test compares the spelling the
// caller used.
std::string PathAt(int dirfd, const char* path) {
  if (path == nullptr) return {};
  if (path[0] == '/') return path;
  std::string base;
  if (dirfd == AT_FDCWD) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) base = cwd;
  } else {
    base = PathOfFd(dirfd);
  }
  return base + "/" + path;
}

// Decides one call: 0 to let it through, else the errno it fails with.
// `path` is computed only while a plan is armed.
template <typename PathFn>
int Step(unsigned kind, PathFn path, bool* partial = nullptr) {
  TState& s = State();
  // The lock is held while path() runs, and it is not recursive. The path functions may therefore
  // call only unwrapped functions such as fstatat, readlink and getcwd; a wrapped one would come
  // back here and deadlock.
  std::lock_guard<std::mutex> guard(s.lock);
  // The kind is tested before path() is called, so calls of other kinds cost no path lookup. An
  // empty path ends here too, which is how a wrapper says that a call does not count.
  if (!s.armed || (s.plan.kinds & kind) == 0 || !Under(path(), s.plan.folder)) return 0;
  ++s.steps;
  // After a persistent fault the plan's persistent_kinds decide. Otherwise the flag can only come
  // from a partial write, and just the next counted write fails, which clears it. Calls of other
  // kinds in between pass but still add to the steps.
  if (s.failing && (s.plan.persistent ? (s.plan.persistent_kinds & kind) != 0 : kind == kWrite)) {
    if (!s.plan.persistent) s.failing = false;
    return s.plan.error;
  }
  // Steps start at 1 here, so a fail_at of 0 never matches and the plan only counts. With fail_at
  // 3, steps 1 and 2 pass and step 3 goes on to fail.
  if (s.steps != s.plan.fail_at) return 0;
  s.injected = true;
  // Only write and pwrite hand in `partial`; for the other wrappers the step fails whole even when
  // the plan asks for a partial write.
  if (partial != nullptr && s.plan.partial) {
    *partial = true;
    s.failing = true;  // the call for the rest fails
    return s.plan.error;
  }
  s.failing = s.plan.persistent;
  return s.plan.error;
}

// A dangling symbolic link counts as present, because the link itself is examined. Errors other
// than ENOENT also give false, so they are not taken for a missing file.
bool Missing(int dirfd, const char* path) {
  struct stat st {};
  return ::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace

// Trailing slashes are dropped so that the folder's own path, spelled without one, still matches;
// "/" alone is kept.
void Arm(const TIoFaultPlan& plan) {
  TState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.plan = plan;
  while (s.plan.folder.size() > 1 && s.plan.folder.back() == '/') s.plan.folder.pop_back();
  s.steps = 0;
  s.injected = false;
  s.failing = false;
  s.armed = true;
}

void Disarm() {
  TState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.armed = false;
  s.failing = false;
}

int64_t Steps() {
  TState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.steps;
}

bool Injected() {
  TState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.injected;
}

}  // namespace vl::io_faults

using vl::io_faults::Missing;
using vl::io_faults::PathAt;
using vl::io_faults::PathOfFd;
using vl::io_faults::Real;
using vl::io_faults::Step;
namespace k = vl::io_faults;

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  bool partial = false;
  if (const int e = Step(k::kWrite, [&] { return PathOfFd(fd); }, &partial)) {
    // An 8-byte write stores 4 bytes and returns 4; the caller's next write, for the rest, then
    // fails. A single byte cannot be halved, as 1 / 2 would write nothing, so it fails at once.
    if (partial && count > 1) return real(fd, buffer, count / 2);
    errno = e;
    return -1;
  }
  return real(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  bool partial = false;
  if (const int e = Step(k::kWrite, [&] { return PathOfFd(fd); }, &partial)) {
    if (partial && count > 1) return real(fd, buffer, count / 2, offset);
    errno = e;
    return -1;
  }
  return real(fd, buffer, count, offset);
}

// Goes through the wrapper above, so the call is counted once and shares its partial-write
// handling.
ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  return pwrite(fd, buffer, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int iovcnt) {
  static auto real = Real<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (const int e = Step(k::kWrite, [&] { return PathOfFd(fd); })) {
    errno = e;
    return -1;
  }
  return real(fd, iov, iovcnt);
}

int ftruncate(int fd, off_t length) {
  static auto real = Real<int (*)(int, off_t)>("ftruncate");
  // An empty path keeps the call out of the count: when the size is unchanged or smaller, and when
  // fstat fails, where the real call reports the error.
  const auto path = [&] {
    struct stat st {};
    // Only growth counts: shrinking a file needs no room.
    if (::fstat(fd, &st) != 0 || length <= st.st_size) return std::string();
    return PathOfFd(fd);
  };
  if (const int e = Step(k::kGrow, path)) {
    errno = e;
    return -1;
  }
  return real(fd, length);
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

// The mode is not looked at, so any call on a file in the folder is a growth step.
int fallocate(int fd, int mode, off_t offset, off_t length) {
  static auto real = Real<int (*)(int, int, off_t, off_t)>("fallocate");
  if (const int e = Step(k::kGrow, [&] { return PathOfFd(fd); })) {
    errno = e;
    return -1;
  }
  return real(fd, mode, offset, length);
}

int fsync(int fd) {
  static auto real = Real<int (*)(int)>("fsync");
  if (const int e = Step(k::kSync, [&] { return PathOfFd(fd); })) {
    errno = e;
    return -1;
  }
  return real(fd);
}

int fdatasync(int fd) {
  static auto real = Real<int (*)(int)>("fdatasync");
  if (const int e = Step(k::kSync, [&] { return PathOfFd(fd); })) {
    errno = e;
    return -1;
  }
  return real(fd);
}

// Shared by open and openat. The two checks take opposite answers from Missing, so creating a file
// for writing counts as kCreate and not also as kOpenWritable, as long as nothing else creates or
// removes the file between them.
static int OpenAtWrapped(int dirfd, const char* path, int flags, mode_t mode) {
  static auto real = Real<int (*)(int, const char*, int, ...)>("openat");
  if ((flags & O_CREAT) != 0) {
    const auto at = [&] { return Missing(dirfd, path) ? PathAt(dirfd, path) : std::string(); };
    if (const int e = Step(k::kCreate, at)) {
      errno = e;
      return -1;
    }
  }
  // O_RDONLY is zero on Linux and cannot be tested as a bit, so the access mode is masked out and
  // compared.
  if ((flags & O_ACCMODE) != O_RDONLY) {
    // An existing file opened for writing (a missing one counts as created).
    const auto at = [&] { return Missing(dirfd, path) ? std::string() : PathAt(dirfd, path); };
    if (const int e = Step(k::kOpenWritable, at)) {
      errno = e;
      return -1;
    }
  }
  return real(dirfd, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  // AT_FDCWD makes openat resolve a relative path from the current folder, just as open does.
  return OpenAtWrapped(AT_FDCWD, path, flags, mode);
}

// The large-file name of the same call: on 64-bit systems the same entry.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  return OpenAtWrapped(dirfd, path, flags, mode);
}

int faccessat(int dirfd, const char* path, int mode, int flags) {
  static auto real = Real<int (*)(int, const char*, int, int)>("faccessat");
  // Only a question about writing can be refused; asking for existence, reading or execution is
  // forwarded uncounted.
  if ((mode & W_OK) != 0) {
    if (const int e = Step(k::kOpenWritable, [&] { return PathAt(dirfd, path); })) {
      errno = e;
      return -1;
    }
  }
  return real(dirfd, path, mode, flags);
}

int access(const char* path, int mode) { return faccessat(AT_FDCWD, path, mode, 0); }

int mkdir(const char* path, mode_t mode) {
  static auto real = Real<int (*)(const char*, mode_t)>("mkdir");
  // An existing path is left to the real call, which reports EEXIST itself and uses up no step.
  const auto at = [&] { return Missing(AT_FDCWD, path) ? PathAt(AT_FDCWD, path) : std::string(); };
  if (const int e = Step(k::kCreate, at)) {
    errno = e;
    return -1;
  }
  return real(path, mode);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned int flags) {
  static auto real = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  // The old path alone decides: moving a file into the folder from outside is not counted, moving
  // one out is.
  if (const int e = Step(k::kRename, [&] { return PathAt(olddirfd, oldpath); })) {
    errno = e;
    return -1;
  }
  return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
  static auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
  if (const int e = Step(k::kRename, [&] { return PathAt(olddirfd, oldpath); })) {
    errno = e;
    return -1;
  }
  return real(olddirfd, oldpath, newdirfd, newpath);
}

int rename(const char* oldpath, const char* newpath) {
  static auto real = Real<int (*)(const char*, const char*)>("rename");
  if (const int e = Step(k::kRename, [&] { return PathAt(AT_FDCWD, oldpath); })) {
    errno = e;
    return -1;
  }
  return real(oldpath, newpath);
}

int unlink(const char* path) {
  static auto real = Real<int (*)(const char*)>("unlink");
  if (const int e = Step(k::kDelete, [&] { return PathAt(AT_FDCWD, path); })) {
    errno = e;
    return -1;
  }
  return real(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  static auto real = Real<int (*)(int, const char*, int)>("unlinkat");
  // Removing a folder through AT_REMOVEDIR counts as a deletion too, since the flags are only
  // passed on.
  if (const int e = Step(k::kDelete, [&] { return PathAt(dirfd, path); })) {
    errno = e;
    return -1;
  }
  return real(dirfd, path, flags);
}

}  // extern "C"
