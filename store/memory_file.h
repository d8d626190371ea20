// TQSFSMemoryFile: a store part file held in memory, for in-memory stores.
// It can only be created, never opened from something that exists; an
// in-memory store loads its parts by copying the disk files into new memory
// parts (store/huge_file.h).
//
// Positions are limited to 2^31 - 1, like the memory streams the format was
// made with: a seek beyond raises a range error, so no part grows past 2 GiB.
//
// Ownership: owns its bytes from Open(true) to Close (nothing when closed).
// Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/abstract_file.h"

namespace vl {

class TQSFSMemoryFile : public TQSFSAbstractFile {
 public:
  static constexpr int64_t kMaxSize = 0x7FFFFFFF;

  TQSFSMemoryFile(std::string file_name, bool read_only, bool exclusive);
  ~TQSFSMemoryFile() override;

  void SetSize(int64_t size) override;
  int64_t GetSize() override;
  void Close() override;
  bool Flush() override { return true; }
  // create false raises "TQSFSMemoryFile.Open - File cannot be open, only
  // creation is available."
  bool Open(bool create) override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(uint16_t origin, int64_t offset) override;
  int64_t Write(const void* buffer, int64_t count) override;

  // Views into the bytes held (any range inside the size).
  const uint8_t* ReadView(int64_t offset, int64_t count) override;
  uint8_t* WriteView(int64_t offset, int64_t count) override;

  bool IsOpen() const { return stream_ != nullptr; }

 private:
  std::unique_ptr<std::vector<uint8_t>> stream_;
  int64_t position_ = 0;
};

}  // namespace vl
