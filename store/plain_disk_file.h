// TDiskFile: a table file of a disk folder store, over an operating-system
// file (a TQSFSDiskFile part, store/disk_file.h, which holds the descriptor
// and maps the exclusive share mode onto a flock lock: an exclusive file
// holds LOCK_EX, a shared one LOCK_SH, so an exclusive open fails while
// anyone else has the file open and vice versa).
//
// Opening:
//   - create: makes or empties the file ("Cannot create file" + the quoted
//     path on failure) and syncs the folder, so the new name is durable;
//   - open: a read-only open that fails raises "Cannot open file" + the
//     quoted path; a writable one that fails is retried read-only, and the
//     file then says ReadOnly (the table engine reads the flag after
//     opening); when that fails too, ReadOnly is False again and the same
//     message is raised.
// A temporary file (Temporary set before Open) lives only in this object and
// leaves nothing behind in the folder: it is made under a unique hidden name
// and unlinked at once. Open without create fills it with a copy of the
// folder's file of its name, which is never changed.
//
// Ownership: owns its part (nullptr when closed); the part closes with it.
// Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/abstract_file.h"
#include "store/abstract_file.h"
#include "store/huge_file.h"

namespace vl {

class TDiskFile : public TAbstractFile {
 public:
  // folder is "" or ends with "/"; factory makes the operating-system part
  // (empty: the default disk part; tests pass fault-injecting ones).
  TDiskFile(TAbstractPlainFileSystem* file_system, std::string folder, TPartFileFactory factory,
            std::string file_name, bool read_only, bool exclusive);
  ~TDiskFile() override;

  // On an open named file a change reopens it with the new access; a
  // temporary file only keeps the flag (it cannot be opened again).
  void SetExclusive(bool value) override;
  void SetReadOnly(bool value) override;
  void SetSize(int64_t size) override;
  int64_t GetSize() override;
  // Flushes and closes; raises when the flush failed (the file is closed all
  // the same).
  void Close() override;
  // Makes written data durable (fsync); raises when the system refuses.
  void Flush() override;
  void Open(bool create) override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, uint16_t origin) override;
  int64_t Write(const void* buffer, int64_t count) override;

  bool IsOpen() const { return part_ != nullptr; }
  std::string FullPath() const { return folder_ + FileName(); }

 private:
  std::unique_ptr<TQSFSAbstractFile> MakePart(const std::string& path, bool read_only,
                                              bool exclusive) const;
  void OpenNamed(bool create);
  void OpenTemporary(bool create);
  // A new file under a unique hidden name in the folder, already unlinked;
  // nullptr when it cannot be made.
  std::unique_ptr<TQSFSAbstractFile> MakeAnonymousPart() const;
  [[noreturn]] void RaiseCannot(bool create) const;

  std::string folder_;
  TPartFileFactory factory_;
  std::unique_ptr<TQSFSAbstractFile> part_;
};

}  // namespace vl
