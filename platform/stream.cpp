/*
 * Builds exact-count transfers, size queries and copying on a stream's Read, Write and Seek, and
 * implements those three over a growing byte vector. Read may return fewer bytes than asked, while
 * ReadBuffer and WriteBuffer treat that as an error. The memory stream overwrites bytes with zeros
 * before it shrinks, moves or frees its block.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vl {
namespace {

void Wipe(std::vector<uint8_t>& bytes) {
  // volatile keeps the compiler from dropping these writes as dead stores just before the memory
  // is freed.
  volatile uint8_t* p = bytes.data();
  for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

size_t CheckedSize(int64_t size) {
  // Stopping at half of size_t leaves headroom for adding a count to the result.
  if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max() / 2) {
    throw EStreamError("Stream size out of range");
  }
  return static_cast<size_t>(size);
}

}  // namespace

void TStream::SetSize(int64_t) { throw EStreamError("Stream cannot change its size"); }

int64_t TStream::Size() {
  // The size is found by seeking to the end, so the position must be saved and put back.
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source from its start, not nothing; the number of bytes copied is
  // returned.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  if (count < 0) throw EStreamError("Stream read error");
  uint8_t chunk[8192];
  int64_t left = count;
  while (left > 0) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, sizeof chunk));
    source.ReadBuffer(chunk, n);
    WriteBuffer(chunk, n);
    left -= static_cast<int64_t>(n);
  }
  std::memset(chunk, 0, sizeof chunk);
  return count;
}

std::string TStream::ReadRest() {
  // A position beyond the end gives a negative rest, which reads as empty text.
  const int64_t left = Size() - Position();
  std::string text(left > 0 ? CheckedSize(left) : 0, '\0');
  ReadBuffer(text.data(), text.size());
  return text;
}

TMemoryStream::~TMemoryStream() { Wipe(data_); }

void TMemoryStream::Clear() {
  Wipe(data_);
  data_.clear();
  position_ = 0;
}

void TMemoryStream::Resize(size_t size) {
  if (size > data_.capacity()) {
    // Grow through a fresh block so that the old bytes can be wiped.
    std::vector<uint8_t> grown;
    // Grows by at least half: a full block of 100 bytes that needs 101 reserves 150.
    grown.reserve(std::max(size, data_.capacity() + data_.capacity() / 2));
    grown.assign(data_.begin(), data_.end());
    Wipe(data_);
    data_.swap(grown);
  } else if (size < data_.size()) {
    // Shrinking keeps the block, so the cut-off bytes would otherwise stay readable in it.
    volatile uint8_t* p = data_.data();
    for (size_t i = size; i < data_.size(); ++i) p[i] = 0;
  }
  data_.resize(size);
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
  if (position_ >= Length() || count == 0) return 0;
  const size_t n = std::min(count, static_cast<size_t>(Length() - position_));
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  // Writing past the end fills the gap with zeros: with 3 bytes and position 5, writing 2 gives 7
  // bytes, of which 3 and 4 are zero.
  const size_t end = CheckedSize(position_) + count;
  // A sum smaller than count means the unsigned addition wrapped.
  if (end < count) throw EStreamError("Stream size out of range");
  if (end > data_.size()) Resize(end);
  std::memcpy(data_.data() + position_, buffer, count);
  position_ = static_cast<int64_t>(end);
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = position_;
  if (origin == TSeekOrigin::soEnd) base = Length();
  // Before the start is refused, past the end is allowed. The upper limit is tested by
  // subtraction, because the sum itself could overflow.
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) {
    throw EStreamError("Stream seek out of range");
  }
  position_ = base + offset;
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  // CheckedSize throws before anything changes, so a refused size leaves data and position as they
  // were.
  Resize(CheckedSize(size));
  if (position_ > size) position_ = size;
}

}  // namespace vl
