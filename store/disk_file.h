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

  bool IsOpen() const { return fd_ >= 0; }

 private:
  [[noreturn]] void RaiseSystemError(const char* operation, int error) const;

  int fd_ = -1;
  int64_t position_ = 0;
};

}  // namespace vl
