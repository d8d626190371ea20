// TMemoryFile: a table file of a memory store, its bytes in a memory stream
// (a TQSFSMemoryFile part, store/memory_file.h; positions up to 2^31 - 1).
// It can only be created: Open without create raises "TMemoryFile.Open -
// File cannot be open, only creation is available.". ReadOnly and Exclusive
// are kept as flags only: the one object is the file's data, shared by every
// opener, so access is the engine's business.
//
// Ownership: owns its stream from Open(true) to Close.
// Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "base/abstract_file.h"
#include "store/memory_file.h"

namespace vl {

class TMemoryFile : public TAbstractFile {
 public:
  TMemoryFile(TAbstractPlainFileSystem* file_system, std::string file_name, bool read_only,
              bool exclusive);

  void SetSize(int64_t size) override { stream_.SetSize(size); }
  int64_t GetSize() override { return stream_.GetSize(); }
  // Frees the stream, and with it the content.
  void Close() override { stream_.Close(); }
  void Flush() override {}
  void Open(bool create) override;
  int64_t Read(void* buffer, int64_t count) override { return stream_.Read(buffer, count); }
  int64_t Seek(int64_t offset, uint16_t origin) override { return stream_.Seek(origin, offset); }
  // As every table file, a count of 0 ends the file at the position (the
  // engine cuts files that way).
  int64_t Write(const void* buffer, int64_t count) override;

  bool IsOpen() const { return stream_.IsOpen(); }

 private:
  TQSFSMemoryFile stream_;
};

}  // namespace vl
