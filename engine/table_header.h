// TTableHeader: the header at the start of a table's .dat file, and the byte
// layouts of it and of the field headers that follow it.
//
// Table header, current layout (version 4.5; 284 bytes, little-endian):
//   offset size field
//        0    4 LastAutoInc        int32: highest record id stored so far
//        4  256 RecordIdFieldName  length byte + up to 255 chars, rest zero
//      260    4 FieldCount         int32: stored fields (record id not counted)
//      264    4 RecordCount        int32
//      268    8 Version            double
//      276    1 RecordIdMode       0xF0 record id shown as ftAutoInc, 0xFC hidden
//      277    1 BLOBCompression    compression level 0..3 of BLOB values
//      278    1 Encrypted          non-zero: records and BLOBs enciphered
//      279    1 (copy)             lowest byte of ChangeCounter; not read
//      280    4 ChangeCounter      int32
// Old layout (versions below 4.49; 56 bytes): 0 LastAutoInc 4; 4 name 24
// (length byte + 23 chars); 28 FieldCount 4; 32 RecordCount 4; 36 reserved 4;
// 40 Version 8; 48 RecordIdMode; 49 BLOBCompression; 50 Encrypted; 51 copy;
// 52 ChangeCounter 4.
//
// Field header, current layout (267 bytes): 0 name 256 (length-prefixed);
// 256 type 1 (TFieldType ordinal); 257 reserved 2; 259 size 4 (stored width);
// 263 required 1; 264 reserved 3. Old layout (versions up to 4.499; 32
// bytes): the name takes 21 bytes (20 chars), the rest as above from 21.
//
// Versions 4.49 up to 4.499 are never written. For them the table header
// uses the current layout and the field headers the old one, on reading and
// on writing alike, so that whatever is written reads back.
//
// Thread use: value types and pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/field_header.h"

namespace vl {

// The table-format version written into every new table file.
inline constexpr double internalCurrentVersion = 4.5;

inline constexpr uint8_t kRecordIdShown = 0xF0;
inline constexpr uint8_t kRecordIdHidden = 0xFC;

inline constexpr int32_t kTableHeaderSize = 284;
inline constexpr int32_t kOldTableHeaderSize = 56;
inline constexpr int32_t kFieldHeaderSize = 267;
inline constexpr int32_t kOldFieldHeaderSize = 32;

struct TTableHeader {
  int32_t LastAutoInc = 0;
  std::string RecordIdFieldName;  // at most 255 bytes
  int32_t FieldCount = 0;
  int32_t RecordCount = 0;
  double Version = internalCurrentVersion;
  uint8_t RecordIdMode = kRecordIdHidden;
  uint8_t BLOBCompression = 0;
  uint8_t Encrypted = 0;
  int32_t ChangeCounter = 0;

  friend bool operator==(const TTableHeader&, const TTableHeader&) = default;
};

// Layout choice by version.
inline bool UsesOldTableHeader(double version) { return version < 4.49; }
inline bool UsesOldFieldHeader(double version) { return version <= 4.499; }
inline int32_t TableHeaderSize(double version) {
  return UsesOldTableHeader(version) ? kOldTableHeaderSize : kTableHeaderSize;
}
inline int32_t FieldHeaderSize(double version) {
  return UsesOldFieldHeader(version) ? kOldFieldHeaderSize : kFieldHeaderSize;
}

// Writes the header in the layout of its own Version into out, which holds
// TableHeaderSize(header.Version) bytes. A name too long for the layout is
// cut at a character boundary.
void EncodeTableHeader(const TTableHeader& header, std::span<uint8_t> out);

// Reads a header in the layout of version from bytes (TableHeaderSize
// (version) of them); file_name and file_offset only name the place in the
// error. A length byte beyond the name slot raises ETableCorrupted. Fields
// are taken as stored; the caller checks their values.
TTableHeader DecodeTableHeader(std::span<const uint8_t> bytes, double version,
                               std::string_view file_name, int64_t file_offset);

// The same for one field header (FieldHeaderSize(version) bytes). A bad
// length byte, a type a table cannot hold and a width that type cannot have
// raise ETableCorrupted.
void EncodeFieldHeader(const TFieldHeader& field, double version, std::span<uint8_t> out);
TFieldHeader DecodeFieldHeader(std::span<const uint8_t> bytes, double version,
                               std::string_view file_name, int64_t file_offset);

}  // namespace vl
