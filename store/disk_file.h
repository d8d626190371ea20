// TQSFSDiskFile: a store part file over an operating-system file.
//
// Locking, by the rule the owner chooses:
//
// kWriterExclusive (store part files): a file opened for writing, or opened
// exclusively, holds a
// non-blocking flock(2) LOCK_EX, which belongs to the open file description:
// a second writer or exclusive opener, in this process or another, fails to
// open it. A shared read-only open takes no lock, so readers still open a
// file that a writer holds (they see its pages as they are written).
// Creating truncates only after the lock is held, so a create never empties
// a file that another writer holds. A created file is readable and writable
// by its owner only (platform/private_file.h), also when it existed before
// with another mode. PartFileInUse tells a refused open from a missing or
// unreadable file.
//
// kShareMode (table files in a folder): the share modes of the table
// engine. An exclusive open holds LOCK_EX and shuts out every other opener,
// readers too; a shared open holds LOCK_SH, so shared readers and writers
// open the file side by side while an exclusive opener is refused.
//
// Reads and writes use pread/pwrite at a position kept in the object; Seek
// costs no system call except from the end.
//
// Views: a file that holds the lock is also mapped into memory (shared,
// read-only for a read-only file), so that a page of a store is reached
// without a system call. Views cover only bytes inside the file's size as
// this object knows it; no one else can change that size while the lock is
// held (readers do not write), so a view never touches bytes past the end. The mapping reserves
// room beyond the end and is made anew only when the file outgrows it.
// Writes through a view reach the same page cache as pwrite; Flush (fdatasync)
// makes them durable alike. A file without the lock gives no views.
//
// Ownership: owns the descriptor (-1 when closed); destruction closes it.
// Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "store/abstract_file.h"

namespace vl {

class TQSFSDiskFile : public TQSFSAbstractFile {
 public:
  enum class TLockRule { kWriterExclusive, kShareMode };

  TQSFSDiskFile(std::string file_name, bool read_only, bool exclusive,
                TLockRule rule = TLockRule::kWriterExclusive);
  ~TQSFSDiskFile() override;

  void SetExclusive(bool value) override;
  void SetReadOnly(bool value) override;
  void SetSize(int64_t size) override;
  int64_t GetSize() override;
  void Close() override;
  bool Flush() override;
  bool Open(bool create) override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(uint16_t origin, int64_t offset) override;
  int64_t Write(const void* buffer, int64_t count) override;

  const uint8_t* ReadView(int64_t offset, int64_t count) override;
  uint8_t* WriteView(int64_t offset, int64_t count) override;
  bool Discard(int64_t offset, int64_t count) override;

  bool IsOpen() const { return fd_ >= 0; }
  bool Locked() const { return locked_; }

 private:
  [[noreturn]] void RaiseSystemError(const char* operation, int error) const;
  uint8_t* View(int64_t offset, int64_t count);
  void Unmap();

  const TLockRule rule_;
  int fd_ = -1;
  bool locked_ = false;  // holds LOCK_EX
  int64_t position_ = 0;
  // The file's size as this object made it (exact while the lock is held).
  int64_t size_ = 0;
  // The mapping of an exclusive file: map_length_ bytes from map_, null
  // when none.
  uint8_t* map_ = nullptr;
  int64_t map_length_ = 0;
};

// True when the file exists and another open file description holds its
// write lock (an open of it for writing would be refused).
bool PartFileInUse(const std::string& path);

// The system's error number of the last failure on this thread to create,
// write, size or sync a disk part file; 0 when there was none since
// ClearLastDiskError. The store reports a failed write in its own terms; a
// caller uses this to say the cause (a full disk) in the user's words.
int LastDiskError();
void ClearLastDiskError();
// Notes error as the cause of a failure of the disk met outside a part
// file (a folder's sync, a rename).
void NoteDiskError(int error);


}  // namespace vl
