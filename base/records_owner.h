// TRecordsOwner: what the record cache (base/records_array.h) needs from the
// table that owns it. The table's data manager implements it; tests
// implement it over memory files.
//
// Ownership: the owner outlives the cache and its pages.
// Thread use: called only from the cache, under the owner's table lock.
#pragma once

#include <cstdint>

namespace vl {

class TAbstractFile;
class TtvBufferLogArray;

class TRecordsOwner {
 public:
  virtual ~TRecordsOwner() = default;

  // The table's record length in bytes (> 0); constant while the cache lives.
  virtual int32_t RecordSize() const = 0;
  // File offset of record 0 in the data file.
  virtual int64_t HeaderSize() const = 0;
  // Records of the table now (0 .. count - 1 are valid record numbers).
  virtual int32_t RecordCount() const = 0;
  // The record count given when the table was created; -1 for none.
  virtual int32_t RecordCountHint() const = 0;
  // The table's data file, or nullptr while the table files are closed.
  virtual TAbstractFile* DataFile() = 0;
  // The write log whose record images replace the file's, or nullptr.
  virtual const TtvBufferLogArray* BufferLog() const = 0;
  // True when every record read must pass DecodeRecord (a table's data
  // manager: its records are enciphered or carry a check, or both).
  virtual bool DecodesRecords() const = 0;
  // Turns one stored record of RecordSize() bytes into its plain form in
  // place (deciphering it when the table is encrypted); raises when it
  // fails its check.
  virtual void DecodeRecord(uint8_t* record) = 0;
  // Open and close the table files for one read while they are closed.
  virtual void OpenFilesAtDesignTime() = 0;
  virtual void CloseFilesAtDesignTime() = 0;
};

}  // namespace vl
