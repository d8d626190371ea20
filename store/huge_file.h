// TQSFSHugeFile: the logical store file, a byte file with 64-bit positions
// spread over a chain of part files, on disk or in memory, so that a store
// can outgrow the largest file its volume allows. It knows nothing of pages.
//
// Byte layout of the part header (TPartFileHeader, 280 bytes, little-endian)
// at the start of every part file, in the first part at HeaderOffset:
//
//   OFFSET  SIZE  DESCRIPTION
//        0     8  Signature "TVMVHFSS"
//        8     8  MaxPartSize: signed 64-bit maximum size of every part file,
//                 its header (and in the first part the bytes before it)
//                 included
//       16   261  NextPartName: file name (no folder) of the next part,
//                 zero-terminated, at most 259 characters; empty in the last
//      277     3  reserved (written as zero)
//
// Part data capacity: PartDataSize = MaxPartSize - 280; the first part holds
// PartDataSize - HeaderOffset bytes. Logical position p lives in part
// i = (p + HeaderOffset) div PartDataSize at data offset
// o = (p + HeaderOffset) - i * PartDataSize (minus HeaderOffset when i = 0),
// which is byte o + 280 (+ HeaderOffset for part 0) of that part file.
//
// Part names: the first part has the store's file name; part k is named
// after the store's file name with a decimal number appended (x.db, x.db1,
// x.db2 ...), the number starting at the part count and raised until no such
// file exists. A name read from a part header is followed only when it is
// the store's own name followed by digits (so it stays in the store's folder)
// and has not been met before in the chain; anything else ends the chain as
// a damaged tail.
//
// Invariants:
//   1. While open, parts [0, count) are open and every part but the last is
//      at least MaxPartSize bytes long; Size = sum of the parts' data bytes.
//   2. 0 <= Position; Position may pass Size (a write there grows the file).
// Crash safety (writes are ordered so that every prefix leaves a chain that
// opens, at worst with a leftover file that no header names):
//   3. A new part is created with its own header before the previous part's
//      header is made to name it.
//   4. Removing the last part first clears the name in the previous part's
//      header, then deletes the file.
//   5. A header names a part only once that part's name is durable (its
//      folder synced): when a part is added and at every step of a rename,
//      so that a crash at any point leaves a chain that FinishRename can
//      complete.
//
// Ownership: owns its parts. An in-memory file keeps its parts across Close
// (its data lives as long as the object) and loads them from the disk files
// of its name when first opened; it never writes back to disk.
// Thread use: one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/abstract_file.h"

namespace vl {

// Makes a part file object (not yet open). The default makes a TQSFSDiskFile
// or, for in_memory, a TQSFSMemoryFile; tests pass a factory that wraps them.
using TPartFileFactory = std::function<std::unique_ptr<TQSFSAbstractFile>(
    const std::string& file_name, bool read_only, bool exclusive, bool in_memory)>;

std::unique_ptr<TQSFSAbstractFile> MakeDefaultPartFile(const std::string& file_name,
                                                       bool read_only, bool exclusive,
                                                       bool in_memory);

// The part header, decoded.
struct TPartFileHeader {
  static constexpr int64_t kSize = 280;
  static constexpr std::string_view kSignature = "TVMVHFSS";
  static constexpr int kMaxNameLength = 259;

  char Signature[8] = {};
  int64_t MaxPartSize = 0;
  std::string NextPartName;

  bool SignatureValid() const;
  // Raises EInternalError for a name longer than kMaxNameLength.
  void Encode(uint8_t (&out)[kSize]) const;
  // A name without its terminator is cut at kMaxNameLength characters.
  static TPartFileHeader Decode(const uint8_t (&in)[kSize]);
};

class TQSFSHugeFile {
 public:
  static constexpr int64_t kMinPartSize = TPartFileHeader::kSize + 100;

  // max_part_size -1 asks GetMaxFilePartSize; a result of 0 or less becomes
  // 2147483647. Below 380 raises "File part size is too small. Minimal part
  // size is 380".
  TQSFSHugeFile(std::string file_name, bool read_only, bool exclusive, bool in_memory,
                int64_t max_part_size, TPartFileFactory factory = {});
  ~TQSFSHugeFile();
  TQSFSHugeFile(const TQSFSHugeFile&) = delete;
  TQSFSHugeFile& operator=(const TQSFSHugeFile&) = delete;

  // Create: delete any part files of this name and start a new file of one
  // part. Otherwise open the chain; force accepts a damaged tail (the parts
  // before the first bad one form the file). True when open.
  bool Open(bool create, bool force);
  void Close();
  // Flushes every part; false when any of them fails (or there is none).
  bool Flush();

  // Up to count bytes at the position; 0 at or past the end. Moves the
  // position by the bytes read.
  int64_t Read(void* buffer, int64_t count);
  void ReadBuffer(void* buffer, int64_t count);
  // Writes at the position, growing the file (and adding parts) as needed;
  // the bytes written (short when a part cannot be added or written).
  int64_t Write(const void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);

  // Direct access to count bytes at the position when they lie inside the
  // file and inside one part that gives views (TQSFSAbstractFile::ReadView):
  // the position moves past them. Null otherwise, the position unchanged;
  // the caller then uses Read or Write. A write view never grows the file.
  const uint8_t* ReadView(int64_t count);
  uint8_t* WriteView(int64_t count);

  // Origin 0, 1 or 2 (beginning, current, end). A resulting position below 0
  // raises; positions past the end are allowed.
  int64_t Seek(uint16_t origin, int64_t offset);
  int64_t GetPosition() const { return position_; }
  void SetPosition(int64_t position) { Seek(0, position); }
  int64_t GetSize() const { return size_; }
  // Grows (adding parts) or shrinks (deleting trailing parts); position and
  // size become new_size. Raises when a part cannot be added or sized.
  void SetSize(int64_t new_size);
  // Gives the disk space of the file's bytes [position, position + count)
  // back to the file system where its parts can
  // (TQSFSAbstractFile::Discard); the bytes given back, which read as zeros.
  int64_t Discard(int64_t position, int64_t count);

  // Renames every part (only the file-name part of new_name counts; the
  // folder stays) and rewrites the names in the headers. On disk the file
  // must be closed. False at the first failing step (earlier steps stay).
  bool RenameFile(const std::string& new_name);
  // Completes a rename from old_name (the file-name part counts) that a
  // crash or a failure cut, this object already carrying the new name:
  // walks the chain from the first part, and a part still named under the
  // old name takes its new name, made durable (SyncFolder), before the
  // header naming it is rewritten and synced. On disk, closed. True when
  // the whole chain carries the new name.
  bool FinishRename(const std::string& old_name);
  // Raises "TQSFSHugeFile.DeleteLastPartFile - No parts to delete." with one
  // part or none.
  void DeleteLastPartFile();
  // Deletes the chain's files (on disk the file must be closed) or, in
  // memory, frees the parts. False when a part could not be reached or
  // deleted.
  bool DeleteAllPartFiles();

  const std::string& FileName() const { return file_name_; }
  bool Opened() const { return opened_; }
  bool ReadOnly() const { return read_only_; }
  bool Exclusive() const { return exclusive_; }
  bool InMemory() const { return in_memory_; }
  int64_t MaxPartSize() const { return max_part_size_; }
  int64_t PartDataSize() const { return part_data_size_; }
  int64_t HeaderOffset() const { return header_offset_; }
  int PartCount() const { return static_cast<int>(parts_.size()); }
  TQSFSAbstractFile& Part(int index) { return *parts_.at(static_cast<size_t>(index)); }

 private:
  struct Location {
    size_t part;
    int64_t offset;  // data offset inside the part
  };

  bool InternalOpen(bool create, bool force);
  uint8_t* View(int64_t count, bool write);
  bool OpenPartFiles();
  bool AddPartFile();
  Location LocatePosition(int64_t position) const;
  int64_t PartCapacity(size_t part) const;
  int64_t PartHeaderPosition(size_t part) const { return part == 0 ? header_offset_ : 0; }
  int64_t PartFilePosition(const Location& at) const {
    return at.offset + TPartFileHeader::kSize + PartHeaderPosition(at.part);
  }
  void WritePartHeader(size_t part, const std::string& next_name);
  std::string ChoosePartName() const;
  std::unique_ptr<TQSFSAbstractFile> MakePart(const std::string& name, bool read_only,
                                              bool exclusive, bool in_memory) const;
  // Opens a disk part alone (not as part of this file) and reads its header.
  // False when it cannot be opened or read or has no valid signature.
  bool PeekPartHeader(const std::string& path, bool first, TPartFileHeader& header) const;

  std::string file_name_;
  bool read_only_;
  bool exclusive_;
  bool in_memory_;
  TPartFileFactory factory_;
  int64_t position_ = 0;
  int64_t size_ = 0;
  int64_t max_part_size_ = 0;
  int64_t part_data_size_ = 0;
  std::vector<std::unique_ptr<TQSFSAbstractFile>> parts_;
  bool opened_ = false;
  int64_t header_offset_ = 0;
};

// The largest part size that the file system holding file_name allows: 4 GiB
// - 1 on FAT, 0 (meaning "use 2^31 - 1") on CD file systems or when the file
// system cannot be asked, 2^63 - 2 on every other file system.
int64_t GetMaxFilePartSize(const std::string& file_name);
// The same decision from a statfs(2) f_type value.
int64_t MaxPartSizeForFileSystemType(int64_t fs_type);

// The folder of a path, with its final "/" ("" for a bare name), and the file
// name after it.
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);

// Offset of the first valid part header in a first part file (one followed by
// the store signature "TVSFSSGN"), or 0 when there is none. Restores the
// part's position.
int64_t FindHeaderOffset(TQSFSAbstractFile& part);

// True when `name` may be followed from a part header of the store whose file
// name is `base`: base (compared without ASCII case) followed by 1 to 10
// decimal digits, and nothing else.
bool IsValidPartName(std::string_view base, std::string_view name);

}  // namespace vl
