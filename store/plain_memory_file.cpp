/*
 * Forwards a table file's calls to a memory stream that only creation can open, and turns an empty
 * write into a cut at the current position.
 */
#include "store/plain_memory_file.h"

#include "platform/exception.h"

namespace vl {

// The base is initialized before stream_, so file_name is moved from only after its last use.
TMemoryFile::TMemoryFile(TAbstractPlainFileSystem* file_system, std::string file_name,
                         bool read_only, bool exclusive)
    : TAbstractFile(file_system, file_name, read_only, exclusive),
      stream_(std::move(file_name), false, false) {}

void TMemoryFile::Open(bool create) {
  if (!create) throw Exception("TMemoryFile.Open - File cannot be open, only creation is available.");
  if (!stream_.Open(true)) throw Exception("TMemoryFile.Open - Out of memory");
}

int64_t TMemoryFile::Write(const void* buffer, int64_t count) {
  if (count == 0 && IsOpen()) {
    stream_.SetSize(stream_.GetPosition());
    return 0;
  }
  return stream_.Write(buffer, count);
}

}  // namespace vl
