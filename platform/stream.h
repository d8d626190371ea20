// TStream: the byte stream the dataset interface hands out for BLOB values,
// and TMemoryStream, the growable in-memory stream behind them.
//
// Positions and sizes are 64-bit and never negative. Read and Write return
// the number of bytes moved; reading past the end returns fewer bytes, never
// an error. Seek clamps nothing: a position beyond the end is allowed (a
// following Write extends the stream with zero bytes), a negative one raises
// EStreamError.
//
// A memory stream may hold secrets (a record's notes): its storage is wiped
// before it is released or reallocated.
//
// Thread use: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace vl {

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

enum class TSeekOrigin : uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;

  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // Moves the position and returns the new one.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  // Cuts or extends (with zero bytes) the stream to size bytes.
  virtual void SetSize(int64_t size);

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  int64_t Size();

  // Reads or writes exactly count bytes, else raises EStreamError
  // ("Stream read error" / "Stream write error").
  void ReadBuffer(void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count);

  // Copies count bytes from source's position (all of source, from its
  // start, when count is 0); returns the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);

  // The bytes from the position to the end, and writing a whole text.
  std::string ReadRest();
  void WriteText(std::string_view text) { WriteBuffer(text.data(), text.size()); }
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

  // Empties the stream (wiping what it held).
  void Clear();
  const uint8_t* Memory() const { return data_.data(); }
  int64_t Length() const { return static_cast<int64_t>(data_.size()); }

 private:
  void Resize(size_t size);

  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

}  // namespace vl
