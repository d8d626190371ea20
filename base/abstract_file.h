// TAbstractFile: the small byte-file interface through which the table engine
// reads and writes its table files, whatever store holds them (a disk folder,
// temporary files, memory, or the single-file store).
//
// Ownership: a file belongs to the plain file system that opened it
// (TAbstractPlainFileSystem, which lists it in its OpenFiles); callers hold
// plain pointers and hand the file back through the file system.
// Thread use: one thread at a time (the engine's session lock).
//
// Positions and sizes are 64-bit here; stores with a smaller limit report
// going past it as an error.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

class TAbstractPlainFileSystem;

class TAbstractFile {
 public:
  enum SeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

  TAbstractFile(TAbstractPlainFileSystem* file_system, std::string file_name, bool read_only,
                bool exclusive);
  virtual ~TAbstractFile();
  TAbstractFile(const TAbstractFile&) = delete;
  TAbstractFile& operator=(const TAbstractFile&) = delete;

  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string name) { file_name_ = std::move(name); }
  TAbstractPlainFileSystem* FileSystem() const { return file_system_; }
  bool Exclusive() const { return exclusive_; }
  bool ReadOnly() const { return read_only_; }
  bool Temporary() const { return temporary_; }

  virtual void SetExclusive(bool value) { exclusive_ = value; }
  virtual void SetReadOnly(bool value) { read_only_ = value; }
  virtual void SetTemporary(bool value) { temporary_ = value; }
  virtual int64_t SetPosition(int64_t position) { return Seek(position, soBeginning); }
  virtual int64_t GetPosition() { return Seek(0, soCurrent); }
  virtual void SetSize(int64_t size) = 0;
  // Remembers the position, seeks to the end, seeks back.
  virtual int64_t GetSize();
  virtual void Close() = 0;
  virtual void Flush() = 0;
  virtual void Open(bool create) = 0;
  // Reads up to count bytes at the position; returns the bytes read (short at
  // the end of the file, or where the store met a damaged page).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Why the last Read came short when it was not the end of the file (such
  // as "page 12 of "<store>" fails its checksum"); empty otherwise.
  virtual std::string ReadFailure() const { return {}; }
  // Returns the new position; raises on a position before the start.
  virtual int64_t Seek(int64_t offset, uint16_t origin) = 0;
  // Writes count bytes at the position; returns the bytes written. A count of
  // 0 sets the end of the file at the position.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;

  // Exactly count bytes or raise "TAbstractFile.ReadBuffer - Stream read
  // error" / "TAbstractFile.WriteBuffer - Stream write error"; 0 does nothing.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from the source's position (0: the whole source from
  // its start) through a buffer of at most 61440 bytes; returns count.
  int64_t CopyFrom(TAbstractFile& source, int64_t count);
  // Remembers the position, closes, opens without creating, restores it.
  void Reopen();

 protected:
  void set_read_only_flag(bool value) { read_only_ = value; }

 private:
  TAbstractPlainFileSystem* file_system_;
  std::string file_name_;
  bool exclusive_;
  bool read_only_;
  bool temporary_ = false;
};

}  // namespace vl
