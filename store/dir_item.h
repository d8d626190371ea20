// TDIRItem: one 512-byte directory item of a single-file store (a file or a
// folder), and the file times and search record built from it.
//
// Byte layout (little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//        0     4  FirstMapPageNo: first page of the file's map chain; -1 when
//                 the file has no pages, and for folders
//        4     8  Size: file size in bytes (signed)
//       12     8  CreationTime    FILETIME, UTC
//       20     8  LastWriteTime   FILETIME, UTC
//       28     8  LastAccessTime  FILETIME, UTC
//       36     4  Attributes: 0 files, 16 folders
//       40     4  ParentID: item number of the parent folder, -1 the root
//       44     4  reserved (zero)
//       48   172  PasswordRecord: the file's own (crypto/password_record.h);
//                 zero when it has none
//      220     1  IsDirectory (0 or 1)
//      221     1  Deleted (0 or 1): its slot is reused by the next new item
//      222     1  Encrypted (0 or 1): the file has a password of its own
//      223     1  reserved (zero)
//      224   260  FileName: the item's own name, at most 259 bytes,
//                 zero-terminated
//      484    28  reserved (zero)
//
// Item i lives in directory page i div P at byte (i mod P) * 512 of its data
// area, P = (page size - 32) div 512.
//
// Thread use: plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/password_record.h"

namespace vl {

inline constexpr int32_t kFileAttributeDirectory = 16;

struct TDIRItem {
  static constexpr size_t kSize = 512;
  static constexpr size_t kMaxNameLength = 259;

  int32_t FirstMapPageNo = -1;
  int64_t Size = 0;
  uint64_t CreationTime = 0;
  uint64_t LastWriteTime = 0;
  uint64_t LastAccessTime = 0;
  int32_t Attributes = 0;
  int32_t ParentID = -1;
  TPasswordRecord PasswordRecord;
  uint8_t IsDirectory = 0;
  uint8_t Deleted = 0;
  uint8_t Encrypted = 0;
  std::string FileName;

  void Encode(uint8_t* out) const;
  // Any bytes decode; Plausible tells whether they look like an item.
  static TDIRItem Decode(const uint8_t* in);
  // True when the stored bytes could have been written by this system: the
  // three flags 0 or 1, the reserved bytes zero, the name terminated. Bytes
  // deciphered under a wrong key pass with a chance of about 2^-264.
  static bool Plausible(const uint8_t* in);

  // Stores name cut to kMaxNameLength bytes (at a character boundary).
  void SetName(std::string_view name);
};

// A name as an item stores it: cut to kMaxNameLength bytes at a character
// boundary. Paths are resolved with the same cut, so that a long name finds
// the item it named.
std::string_view CutItemName(std::string_view name);

// The current time at the 2-second resolution of a DOS date and time, as a
// FILETIME (100 ns units since 1601-01-01) in UTC.
uint64_t CurrentFileTime();
// The DOS date (high word) and time (low word) of a UTC FILETIME in local
// time; 0 for times a DOS date cannot hold.
int32_t FileTimeToLocalDosDateTime(uint64_t file_time);

// A search hit, as the platform's file search fills it.
struct TSearchRec {
  int32_t Time = 0;  // DOS date and time of LastWriteTime, local
  int32_t Size = 0;  // low 32 bits of the size
  int32_t Attr = 0;
  std::string Name;
  int32_t ExcludeAttr = 0;
  int32_t FindHandle = -1;
  struct {
    int32_t FileAttributes = 0;
    uint64_t CreationTime = 0;
    uint64_t LastAccessTime = 0;
    uint64_t LastWriteTime = 0;
    uint32_t FileSizeHigh = 0;
    uint32_t FileSizeLow = 0;
    std::string FileName;
  } FindData;
};

}  // namespace vl
