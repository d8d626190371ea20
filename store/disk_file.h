// TQSFSDiskFile: a store part file over an operating-system file.
//
// Opening maps the Windows share modes onto flock(2) locks, which belong to
// the open file description: an exclusive file holds LOCK_EX, a shared one
// LOCK_SH, both non-blocking, so an exclusive open fails while anyone else
// has the file open through this class and vice versa (in this process
// too). Creating truncates only after the lock is held, so a create never
// empties a file that another opener holds exclusively.
//
// Reads and writes use pread/pwrite at a position kept in the object; Seek
// costs no system call except from the end.
//
// Views: an exclusive file is also mapped into memory (shared, read-only
// for a read-only file), so that a page of a store is reached without a
// system call. Views cover only bytes inside the file's size as this object
// knows it; no one else can change that size while the exclusive lock is
// held, so a view never touches bytes past the end. The mapping reserves
// room beyond the end and is made anew only when the file outgrows it.
// Writes through a view reach the same page cache as pwrite; Flush (fsync)
// makes them durable alike. A shared (non-exclusive) file gives no views.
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
  TQSFSDiskFile(std::string file_name, bool read_only, bool exclusive);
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

  bool IsOpen() const { return fd_ >= 0; }

 private:
  [[noreturn]] void RaiseSystemError(const char* operation, int error) const;
  uint8_t* View(int64_t offset, int64_t count);
  void Unmap();

  int fd_ = -1;
  int64_t position_ = 0;
  // The file's size as this object made it (exact while the lock is held).
  int64_t size_ = 0;
  // The mapping of an exclusive file: map_length_ bytes from map_, null
  // when none.
  uint8_t* map_ = nullptr;
  int64_t map_length_ = 0;
};

}  // namespace vl
