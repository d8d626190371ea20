// TQSFSFile: a table file kept inside a single-file store, reached through
// the store's handle-based file calls (store/single_file_system.h). The
// name is a file of the store's root.
//
// Opening:
//   - create: makes the file, or empties one of that name ("Cannot create
//     file" + the quoted name on failure);
//   - open: a read-only open that fails raises "Cannot open file" + the
//     quoted name; a writable one that fails (a read-only store) is retried
//     read-only, and the file then says ReadOnly (the table engine reads the
//     flag after opening); when that fails too, ReadOnly is False again and
//     the same message is raised.
// A file with a password of its own is opened without one, so it opens only
// when the store asks its OnPassword handler and the handler answers.
//
// Durability: a write that grows the file leaves its new size waiting in
// the store until the file is flushed or closed; Close therefore flushes
// (fsync of the store) before it hands the handle back.
//
// Ownership: holds a handle of the store (-1 when closed), which the owning
// plain file system (store/qsfs_plain_file_system.h) keeps alive for as long
// as the file exists. Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "base/abstract_file.h"

namespace vl {

class TQSingleFileSystem;

class TQSFSFile : public TAbstractFile {
 public:
  TQSFSFile(TQSingleFileSystem& store, TAbstractPlainFileSystem* file_system,
            std::string file_name, bool read_only, bool exclusive);
  ~TQSFSFile() override;

  // On an open file a change reopens it with the new access.
  void SetExclusive(bool value) override;
  void SetReadOnly(bool value) override;
  // Raises when the file is closed or the store refuses the size (a
  // read-only file, a full store).
  void SetSize(int64_t size) override;
  int64_t GetSize() override;
  // Flushes and closes; raises when the flush failed (the file is closed all
  // the same).
  void Close() override;
  // Writes what waits of the store and makes it durable; raises when the
  // system refuses.
  void Flush() override;
  void Open(bool create) override;
  int64_t Read(void* buffer, int64_t count) override;
  std::string ReadFailure() const override { return read_failure_; }
  // Raises for a closed file and for a position before the start.
  int64_t Seek(int64_t offset, uint16_t origin) override;
  // A count of 0 ends the file at the position, as for every table file
  // (the engine cuts files that way).
  int64_t Write(const void* buffer, int64_t count) override;

  bool IsOpen() const { return handle_ >= 0; }

 private:
  // The store's open mode for this file's access and sharing.
  uint16_t OpenMode(bool read_only) const;
  [[noreturn]] void RaiseCannot(bool create) const;
  [[noreturn]] void RaiseClosed(const char* operation) const;

  TQSingleFileSystem& store_;
  int32_t handle_ = -1;
  std::string read_failure_;
};

}  // namespace vl
