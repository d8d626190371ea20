/*
 * Reads and writes a byte vector through one shared position. The vector exists only between Open
 * and Close, and its presence is what marks the file as open. Seek may leave the position past the
 * end: a read there gets nothing, and a write first grows the vector, which fills the gap with
 * zeros. Views bypass the position and point straight into the vector, so a change of size can
 * leave them dangling.
 */
#include "store/memory_file.h"

#include <algorithm>
#include <cstring>

#include "platform/exception.h"

namespace vl {

namespace {

[[noreturn]] void RaiseRange(const char* operation) {
  throw Exception(std::string("TQSFSMemoryFile.") + operation + " - Range check error");
}

}  // namespace

TQSFSMemoryFile::TQSFSMemoryFile(std::string file_name, bool read_only, bool exclusive)
    : TQSFSAbstractFile(std::move(file_name), read_only, exclusive) {}

TQSFSMemoryFile::~TQSFSMemoryFile() { Close(); }

bool TQSFSMemoryFile::Open(bool create) {
  if (!create) throw Exception("TQSFSMemoryFile.Open - File cannot be open, only creation is available.");
  try {
    // Opening again replaces the bytes held with an empty vector; if this allocation fails, the
    // old ones stay.
    stream_ = std::make_unique<std::vector<uint8_t>>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  position_ = 0;
  return true;
}

void TQSFSMemoryFile::Close() {
  stream_.reset();
  position_ = 0;
}

int64_t TQSFSMemoryFile::GetSize() { return stream_ ? static_cast<int64_t>(stream_->size()) : 0; }

void TQSFSMemoryFile::SetSize(int64_t size) {
  if (size < 0 || size > kMaxSize) RaiseRange("SetSize");
  if (!stream_) throw Exception("TQSFSMemoryFile.SetSize - file is closed");
  stream_->resize(static_cast<size_t>(size));
  // The position follows the new end, so a caller that wants another place must seek afterwards.
  position_ = size;
}

int64_t TQSFSMemoryFile::Seek(uint16_t origin, int64_t offset) {
  int64_t base = origin == soCurrent ? position_ : origin == soEnd ? GetSize() : 0;
  if (origin > soEnd) throw Exception("TQSFSMemoryFile.Seek - invalid origin");
  int64_t target;
  if (offset < -kMaxSize || offset > kMaxSize || __builtin_add_overflow(base, offset, &target) ||
      target < 0 || target > kMaxSize) {
    RaiseRange("Seek");
  }
  position_ = target;
  return position_;
}

int64_t TQSFSMemoryFile::Read(void* buffer, int64_t count) {
  if (!stream_ || count <= 0) return 0;
  int64_t size = GetSize();
  if (position_ >= size) return 0;
  int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, stream_->data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TQSFSMemoryFile::Write(const void* buffer, int64_t count) {
  if (count < 0) RaiseRange("Write");
  if (!stream_ || count == 0 || ReadOnly()) return 0;
  // A write that would cross kMaxSize is cut short: with 10 bytes left below it, a count of 100
  // stores 10 and returns 10.
  int64_t n = std::min(count, kMaxSize - position_);
  if (n <= 0) return 0;
  int64_t end = position_ + n;
  if (end > GetSize()) stream_->resize(static_cast<size_t>(end));
  std::memcpy(stream_->data() + position_, buffer, static_cast<size_t>(n));
  position_ = end;
  return n;
}

const uint8_t* TQSFSMemoryFile::ReadView(int64_t offset, int64_t count) {
  int64_t end;
  // A zero count at an offset equal to the size passes, giving a pointer with no readable byte
  // behind it.
  if (!stream_ || offset < 0 || count < 0 || __builtin_add_overflow(offset, count, &end) ||
      end > GetSize()) {
    return nullptr;
  }
  return stream_->data() + offset;
}

uint8_t* TQSFSMemoryFile::WriteView(int64_t offset, int64_t count) {
  if (ReadOnly()) return nullptr;
  return const_cast<uint8_t*>(ReadView(offset, count));
}

}  // namespace vl
