/*
 * Builds exact-length transfers, size lookup, copying and reopening from the virtual operations
 * that a store supplies.
 */
#include "base/abstract_file.h"

#include <algorithm>
#include <vector>

#include "platform/exception.h"

namespace vl {

TAbstractFile::TAbstractFile(TAbstractPlainFileSystem* file_system, std::string file_name,
                             bool read_only, bool exclusive)
    : file_system_(file_system),
      file_name_(std::move(file_name)),
      exclusive_(exclusive),
      read_only_(read_only) {}

TAbstractFile::~TAbstractFile() = default;

int64_t TAbstractFile::GetSize() {
  int64_t position = GetPosition();
  int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TAbstractFile::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) {
    throw Exception("TAbstractFile.ReadBuffer - Stream read error");
  }
}

void TAbstractFile::WriteBuffer(const void* buffer, int64_t count) {
  // A count of 0 must not reach Write, which would take it as an order to set the end of the file.
  if (count != 0 && Write(buffer, count) != count) {
    throw Exception("TAbstractFile.WriteBuffer - Stream write error");
  }
}

int64_t TAbstractFile::CopyFrom(TAbstractFile& source, int64_t count) {
  // Only a count of 0 rewinds the source; this file is written from its current position either
  // way.
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  constexpr int64_t kMaxChunk = 61440;
  // The lower bound of 1 covers an empty source. A copy of 100000 bytes goes as 61440 and then
  // 38560.
  std::vector<uint8_t> chunk(static_cast<size_t>(std::clamp<int64_t>(count, 1, kMaxChunk)));
  for (int64_t left = count; left > 0;) {
    int64_t n = std::min<int64_t>(left, kMaxChunk);
    source.ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    left -= n;
  }
  return count;
}

void TAbstractFile::Reopen() {
  // Read while the file is still open; if Close or Open throws, the position is not restored.
  int64_t position = GetPosition();
  Close();
  Open(false);
  SetPosition(position);
}

}  // namespace vl
