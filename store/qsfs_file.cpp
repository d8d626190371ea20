#include "store/qsfs_file.h"

#include <algorithm>
#include <utility>

#include "platform/exception.h"
#include "store/single_file_system.h"

namespace vl {

namespace {

// The store moves at most this many bytes per call (its counts are 32-bit).
constexpr int64_t kMaxTransfer = int64_t{1} << 30;

// Store open-mode bits.
constexpr uint16_t kModeReadWrite = 0x02;
constexpr uint16_t kModeExclusive = 0x10;
constexpr uint16_t kModeShared = 0x40;

// Moves count bytes in calls of at most kMaxTransfer through
// call(offset, count) -> bytes moved; stops at the first short call.
template <class Call>
int64_t InPieces(int64_t count, Call call) {
  int64_t done = 0;
  while (done < count) {
    const auto want = static_cast<int32_t>(std::min(count - done, kMaxTransfer));
    const int32_t moved = call(done, want);
    if (moved > 0) done += moved;
    if (moved < want) break;
  }
  return done;
}

}  // namespace

TQSFSFile::TQSFSFile(TQSingleFileSystem& store, TAbstractPlainFileSystem* file_system,
                     std::string file_name, bool read_only, bool exclusive)
    : TAbstractFile(file_system, std::move(file_name), read_only, exclusive), store_(store) {}

TQSFSFile::~TQSFSFile() {
  try {
    Close();
  } catch (...) {
    // A destructor never throws; CloseFile reports a failed flush.
  }
}

uint16_t TQSFSFile::OpenMode(bool read_only) const {
  return static_cast<uint16_t>((read_only ? 0 : kModeReadWrite) |
                               (Exclusive() ? kModeExclusive : kModeShared));
}

void TQSFSFile::RaiseCannot(bool create) const {
  throw Exception(std::string(create ? "Cannot create file \"" : "Cannot open file \"") +
                  FileName() + "\"");
}

void TQSFSFile::RaiseClosed(const char* operation) const {
  throw Exception(std::string("TQSFSFile.") + operation + " - File \"" + FileName() +
                  "\" is closed");
}

void TQSFSFile::SetExclusive(bool value) {
  if (value == Exclusive()) return;
  TAbstractFile::SetExclusive(value);
  if (IsOpen()) Reopen();
}

void TQSFSFile::SetReadOnly(bool value) {
  if (value == ReadOnly()) return;
  TAbstractFile::SetReadOnly(value);
  if (IsOpen()) Reopen();
}

void TQSFSFile::Open(bool create) {
  Close();
  const std::string& path = FileName();
  if (create) {
    const int32_t handle = store_.FileOpen(path, TQSingleFileSystem::kCreateMode);
    if (handle < 0) RaiseCannot(true);
    handle_ = handle;
    return;
  }
  int32_t handle = store_.FileOpen(path, OpenMode(ReadOnly()));
  if (handle < 0) {
    if (ReadOnly()) RaiseCannot(false);
    // A file we may not write (the store is read-only) still opens, for
    // reading.
    handle = store_.FileOpen(path, OpenMode(true));
    if (handle < 0) RaiseCannot(false);
    set_read_only_flag(true);
  }
  handle_ = handle;
}

void TQSFSFile::Close() {
  if (!IsOpen()) return;
  const int32_t handle = std::exchange(handle_, -1);
  bool flushed = true;
  try {
    // A store that needs reopening commits nothing: the close only lets
    // the file go (the failure was reported where it happened).
    if (!ReadOnly() && !store_.NeedsReopen()) flushed = store_.FileFlush(handle);
  } catch (...) {
    try {
      store_.FileClose(handle);
    } catch (...) {
      // The flush's error is the one to report.
    }
    throw;
  }
  store_.FileClose(handle);
  if (!flushed) throw Exception("TQSFSFile.Close - Cannot flush file \"" + FileName() + "\"");
}

void TQSFSFile::Flush() {
  if (!IsOpen() || ReadOnly()) return;
  if (!store_.FileFlush(handle_)) {
    throw Exception("TQSFSFile.Flush - Cannot flush file \"" + FileName() + "\"");
  }
}

void TQSFSFile::SetSize(int64_t size) {
  if (!IsOpen()) RaiseClosed("SetSize");
  if (store_.FileSetSize(handle_, size) < 0) {
    throw Exception("TQSFSFile.SetSize - Cannot set the size of file \"" + FileName() + "\"");
  }
}

int64_t TQSFSFile::GetSize() { return IsOpen() ? store_.FileSize(handle_) : 0; }

int64_t TQSFSFile::Read(void* buffer, int64_t count) {
  read_failure_.clear();
  if (!IsOpen()) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t done = InPieces(count, [&](int64_t offset, int32_t piece) {
    return store_.FileRead(handle_, out + offset, piece);
  });
  if (done < count) read_failure_ = store_.ReadFailure();
  return done;
}

int64_t TQSFSFile::Seek(int64_t offset, uint16_t origin) {
  if (!IsOpen()) RaiseClosed("Seek");
  const int64_t position = store_.FileSeek(handle_, origin, offset);
  if (position < 0) {
    throw Exception("TQSFSFile.Seek - negative or overflowing position (" + FileName() + ")");
  }
  return position;
}

int64_t TQSFSFile::Write(const void* buffer, int64_t count) {
  if (!IsOpen()) return 0;
  if (count == 0) {
    SetSize(GetPosition());
    return 0;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  return InPieces(count, [&](int64_t offset, int32_t piece) {
    return store_.FileWrite(handle_, in + offset, piece);
  });
}

}  // namespace vl
