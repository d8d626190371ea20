/*
 * Builds size lookup, whole transfers, copying and reopening on the Read, Write, Seek, Open and
 * Close that each form of part file supplies.
 */
#include "store/abstract_file.h"

#include <algorithm>
#include <vector>

#include "platform/exception.h"

namespace vl {

TQSFSAbstractFile::TQSFSAbstractFile(std::string file_name, bool read_only, bool exclusive)
    : file_name_(std::move(file_name)), read_only_(read_only), exclusive_(exclusive) {}

TQSFSAbstractFile::~TQSFSAbstractFile() = default;

int64_t TQSFSAbstractFile::GetSize() {
  int64_t position = GetPosition();
  int64_t size = Seek(soEnd, 0);
  Seek(soBeginning, position);
  return size;
}

void TQSFSAbstractFile::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) {
    throw Exception("TQSFSAbstractFile.ReadBuffer - Stream read error");
  }
}

void TQSFSAbstractFile::WriteBuffer(const void* buffer, int64_t count) {
  // A zero count must not reach Write, which would set the end of the file at the position.
  if (count != 0 && Write(buffer, count) != count) {
    throw Exception("TQSFSAbstractFile.WriteBuffer - Stream write error");
  }
}

int64_t TQSFSAbstractFile::CopyFrom(TQSFSAbstractFile& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    // GetSize puts the position back to 0, so the copy begins at the start.
    count = source.GetSize();
  }
  constexpr int64_t kMaxChunk = 61440;
  std::vector<uint8_t> chunk(static_cast<size_t>(std::clamp<int64_t>(count, 1, kMaxChunk)));
  for (int64_t left = count; left > 0;) {
    int64_t n = std::min(left, kMaxChunk);
    source.ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    left -= n;
  }
  return count;
}

void TQSFSAbstractFile::Reopen() {
  // The position is read before Close and restored only after a successful open.
  int64_t position = GetPosition();
  Close();
  if (!Open(false)) throw Exception("TQSFSAbstractFile.Reopen - cannot open " + file_name_);
  SetPosition(position);
}

}  // namespace vl
