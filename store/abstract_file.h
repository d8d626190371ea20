// TQSFSAbstractFile: one part file of a store, the byte file under the
// logical store file (TQSFSHugeFile, store/huge_file.h). Two forms:
// TQSFSDiskFile over an operating-system file and TQSFSMemoryFile over a
// byte buffer; tests add forwarding forms (a part that stops writing after
// the N-th write) through the huge file's part factory.
//
// Positions and sizes are 64-bit. Read and Write move the position by the
// bytes transferred and report short transfers by their result; ReadBuffer
// and WriteBuffer turn a short transfer into an exception.
//
// Ownership: a part file belongs to the huge file that made it (or to the
// caller that made it for a single look at the file).
// Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

class TQSFSAbstractFile {
 public:
  enum SeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

  TQSFSAbstractFile(std::string file_name, bool read_only, bool exclusive);
  virtual ~TQSFSAbstractFile();
  TQSFSAbstractFile(const TQSFSAbstractFile&) = delete;
  TQSFSAbstractFile& operator=(const TQSFSAbstractFile&) = delete;

  const std::string& FileName() const { return file_name_; }
  // Renames the object only (a memory part renamed with its store).
  void SetFileName(std::string name) { file_name_ = std::move(name); }
  bool Exclusive() const { return exclusive_; }
  bool ReadOnly() const { return read_only_; }

  virtual void SetExclusive(bool value) { exclusive_ = value; }
  virtual void SetReadOnly(bool value) { read_only_ = value; }
  virtual void SetPosition(int64_t position) { Seek(soBeginning, position); }
  virtual int64_t GetPosition() { return Seek(soCurrent, 0); }
  // Sets the end of the file; the position moves to the new end. Raises when
  // the system refuses.
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t GetSize();
  // Closing a closed file does nothing.
  virtual void Close() = 0;
  // Makes written data durable; false when the system reports a failure.
  virtual bool Flush() = 0;
  // Opens (create: truncates or makes the file). False on failure, never
  // raises, except where a form cannot open without creating.
  virtual bool Open(bool create) = 0;
  // Up to count bytes at the position; the bytes read (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Origin soBeginning, soCurrent or soEnd; returns the new position. A
  // resulting position below 0 raises.
  virtual int64_t Seek(uint16_t origin, int64_t offset) = 0;
  // count bytes at the position; the bytes written. Count 0 sets the end of
  // the file at the position; a negative count raises.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;

  // Direct access to bytes [offset, offset + count) of the file as it is
  // now, when this form can give it without copying: null otherwise (and
  // for any range not wholly inside the file), so that the caller uses
  // Read and Write instead. The position does not move. The pointer stays
  // valid until the next call that changes the file's size, closes it or
  // asks for another view.
  virtual const uint8_t* ReadView(int64_t /*offset*/, int64_t /*count*/) { return nullptr; }
  virtual uint8_t* WriteView(int64_t /*offset*/, int64_t /*count*/) { return nullptr; }

  // Gives the disk space of bytes [offset, offset + count) back to the file
  // system, where this form can: the size stays, the range reads as zeros
  // afterwards. False when nothing was given back.
  virtual bool Discard(int64_t /*offset*/, int64_t /*count*/) { return false; }

  // Exactly count bytes or raise "TQSFSAbstractFile.ReadBuffer - Stream read
  // error" / "TQSFSAbstractFile.WriteBuffer - Stream write error".
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from the source's position (0: all of the source from
  // its start) through a buffer of at most 61440 bytes; returns the count.
  int64_t CopyFrom(TQSFSAbstractFile& source, int64_t count);
  // Remembers the position, closes, opens without creating, restores it.
  void Reopen();

 private:
  std::string file_name_;
  bool read_only_;
  bool exclusive_;
};

}  // namespace vl
