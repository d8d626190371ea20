/*
 * Gives a file object access to an operating-system file: Open takes the descriptor, the flock
 * lock and the known size, and the other calls work on that state until Close gives it up. Read
 * and Write move a position kept in the object, while views reach the same bytes through a shared
 * mapping and need the exclusive lock. size_ ties the two paths together: Write and SetSize update
 * it, and View and Discard refuse ranges beyond it.
 */
#include "store/disk_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/exception.h"
#include "platform/private_file.h"

namespace vl {

namespace {

// Holds the latest noted failure. A later success does not reset it, so a caller clears it before
// the operation it wants to judge.
thread_local int last_disk_error = 0;

// Notes errno as the cause of a failed operation and returns fail.
template <class T>
T NoteFailure(T fail) {
  last_disk_error = errno;
  return fail;
}

}  // namespace

int LastDiskError() { return last_disk_error; }

void ClearLastDiskError() { last_disk_error = 0; }

void NoteDiskError(int error) { last_disk_error = error; }

TQSFSDiskFile::TQSFSDiskFile(std::string file_name, bool read_only, bool exclusive,
                             TLockRule rule)
    : TQSFSAbstractFile(std::move(file_name), read_only, exclusive), rule_(rule) {}

TQSFSDiskFile::~TQSFSDiskFile() { Close(); }

void TQSFSDiskFile::RaiseSystemError(const char* operation, int error) const {
  last_disk_error = error;
  throw Exception(std::string("TQSFSDiskFile.") + operation + " - " + strerror(error) + " (" +
                  FileName() + ")");
}

void TQSFSDiskFile::SetExclusive(bool value) {
  if (value == Exclusive()) return;
  TQSFSAbstractFile::SetExclusive(value);
  // The access flags and the lock are picked in Open, so a change to an open file needs a reopen
  // to take effect.
  if (IsOpen()) Reopen();
}

void TQSFSDiskFile::SetReadOnly(bool value) {
  if (value == ReadOnly()) return;
  TQSFSAbstractFile::SetReadOnly(value);
  if (IsOpen()) Reopen();
}

bool TQSFSDiskFile::Open(bool create) {
  if (IsOpen()) Close();
  int flags = (ReadOnly() ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (create) flags |= O_CREAT;
  int fd = ::open(FileName().c_str(), flags, kPrivateFileMode);
  if (fd < 0) return create ? NoteFailure(false) : false;
  const bool lock = rule_ == TLockRule::kShareMode ? Exclusive() : Exclusive() || !ReadOnly();
  const bool shared = rule_ == TLockRule::kShareMode && !lock;
  struct stat st;
  // The chain stops at its first failure, so the mode and the length are touched only after the
  // lock is granted. NoteFailure returns false, which makes the last term true; it sits there to
  // store errno before close can change it. A refused lock is not noted.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (lock && flock(fd, LOCK_EX | LOCK_NB) != 0) ||
      (shared && flock(fd, LOCK_SH | LOCK_NB) != 0) ||
      (create && (!SetOpenFileMode(fd, kPrivateFileMode) || ftruncate(fd, 0) != 0) &&
       !NoteFailure(false))) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  locked_ = lock;
  position_ = 0;
  size_ = create ? 0 : st.st_size;
  return true;
}

void TQSFSDiskFile::Close() {
  if (!IsOpen()) return;
  // The sync needs the descriptor still open. Close has no result, so a failed sync shows only in
  // LastDiskError.
  Flush();
  Unmap();
  ::close(fd_);  // releases the flock lock with the description
  fd_ = -1;
  locked_ = false;
  position_ = 0;
}

bool TQSFSDiskFile::Flush() {
  // The data and what reading it back needs (the size, the blocks) reach
  // the disk; only the times may not, and no commit depends on them.
  return IsOpen() && (ReadOnly() || fdatasync(fd_) == 0 || NoteFailure(false));
}

// Asks the system instead of using size_, because without the exclusive lock another opener may
// have changed the length. A closed file or a failed fstat counts as 0.
int64_t TQSFSDiskFile::GetSize() {
  struct stat st;
  if (!IsOpen() || fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

void TQSFSDiskFile::SetSize(int64_t size) {
  if (size < 0) throw Exception("TQSFSDiskFile.SetSize - negative size (" + FileName() + ")");
  if (!IsOpen()) RaiseSystemError("SetSize", EBADF);
  if (ftruncate(fd_, size) != 0) {
    last_disk_error = errno;
    RaiseSystemError("SetSize", errno);
  }
  position_ = size;
  size_ = size;
}

int64_t TQSFSDiskFile::Seek(uint16_t origin, int64_t offset) {
  int64_t base = 0;
  if (origin == soCurrent) {
    base = position_;
  } else if (origin == soEnd) {
    base = GetSize();
  } else if (origin != soBeginning) {
    throw Exception("TQSFSDiskFile.Seek - invalid origin");
  }
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    throw Exception("TQSFSDiskFile.Seek - negative or overflowing position (" + FileName() + ")");
  }
  // A position past the end is accepted: Read there returns 0, and Write leaves a gap that reads
  // as zeros.
  position_ = target;
  return position_;
}

int64_t TQSFSDiskFile::Read(void* buffer, int64_t count) {
  if (!IsOpen() || count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t got = pread(fd_, out + done, static_cast<size_t>(count - done), position_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
    position_ += got;
  }
  return done;
}

int64_t TQSFSDiskFile::Write(const void* buffer, int64_t count) {
  if (count < 0) throw Exception("TQSFSDiskFile.Write - Range check error (" + FileName() + ")");
  if (!IsOpen()) return 0;
  // An empty write cuts or extends the file to the current position: after a Seek to 4096, Write
  // with count 0 makes it 4096 bytes long.
  if (count == 0) {
    if (ftruncate(fd_, position_) != 0) {
      last_disk_error = errno;
      RaiseSystemError("Write", errno);
    }
    size_ = position_;
    return 0;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t put = pwrite(fd_, in + done, static_cast<size_t>(count - done), position_);
    if (put < 0 && errno == EINTR) continue;
    // A failure part way, such as a full disk, keeps the bytes already written: the result is
    // below count and LastDiskError has the cause.
    if (put < 0) NoteFailure(0);
    if (put <= 0) break;
    done += put;
    position_ += put;
  }
  size_ = std::max(size_, position_);
  return done;
}

bool TQSFSDiskFile::Discard(int64_t offset, int64_t count) {
  if (!IsOpen() || ReadOnly() || count <= 0 || offset < 0 || offset + count > size_) return false;
  // A hole: the blocks go back to the file system and read as zeros.
  return fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, count) == 0;
}

void TQSFSDiskFile::Unmap() {
  if (map_ != nullptr) ::munmap(map_, static_cast<size_t>(map_length_));
  map_ = nullptr;
  map_length_ = 0;
}

// Returns null when no view can be given. A returned pointer holds until a later call outgrows the
// mapping or the file is closed, since Unmap gives up the old addresses.
uint8_t* TQSFSDiskFile::View(int64_t offset, int64_t count) {
  int64_t end;
  if (!IsOpen() || !locked_ || offset < 0 || count < 0 ||
      __builtin_add_overflow(offset, count, &end) || end > size_) {
    return nullptr;
  }
  if (end > map_length_) {
    Unmap();
    // Room to grow: twice the size, at least 1 MiB, whole 64 KiB units.
    constexpr int64_t kUnit = 65536;
    // A size_ of 600000 doubles to 1200000 and rounds up to 1245184 (19 units); for 100000 the
    // minimum of 1048576 applies. The length is never below size_, so the requested range fits.
    const int64_t length = (std::max<int64_t>(2 * size_, 1 << 20) + kUnit - 1) / kUnit * kUnit;
    const int protection = ReadOnly() ? PROT_READ : PROT_READ | PROT_WRITE;
    void* map = ::mmap(nullptr, static_cast<size_t>(length), protection, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) return nullptr;
    map_ = static_cast<uint8_t*>(map);
    map_length_ = length;
  }
  return map_ + offset;
}

const uint8_t* TQSFSDiskFile::ReadView(int64_t offset, int64_t count) { return View(offset, count); }

uint8_t* TQSFSDiskFile::WriteView(int64_t offset, int64_t count) {
  return ReadOnly() ? nullptr : View(offset, count);
}

// A shared lock won by this probe goes away with its descriptor. errno is tested before close,
// which could change it.
bool PartFileInUse(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared lock conflicts only with a holder of the write lock.
  const bool in_use = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return in_use;
}

}  // namespace vl
