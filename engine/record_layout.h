// TRecordLayout: where each part of a record image lies, computed from a
// table's field headers and format version when the table is opened.
//
// Record image (RecordSize bytes):
//   0                      data part: field i at FieldOffset(i), FieldSize(i)
//                          bytes, fields back to back with no alignment
//   DataSize               record id, 4 bytes (unsigned order)
//   DataSize + 4           null bits, NullBytes bytes: bit i (byte i / 8, bit
//                          i % 8, least significant first) set = field i null
//   DataSize + 4 + NullBytes   CRC slot, 13 bytes (length byte + 12 chars)
//   ...                    zero padding; the tail after the data part is
//                          max(32, NullBytes + 17) bytes
// NullBytes is (FieldCount + 7) / 8; tables older than version 1.24 keep 8.
// A dataset's record buffer is RecordSize + 8 bytes.
//
// Thread use: immutable value after Compute.
//
// A default-constructed layout is empty (no fields, RecordSize 0) until a
// computed one is assigned.
//
// Invariants (a layout returned by Compute):
//   1. FieldOffset(i) + FieldSize(i) <= DataSize() <= kMaxRecordDataSize.
//   2. CrcOffset() + kCrcSlotSize <= RecordSize().
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/field_header.h"
#include "engine/stored_bytes.h"

namespace vl {

class TRecordLayout {
 public:
  static constexpr int32_t kRecordIdSize = 4;
  static constexpr int32_t kCrcSlotSize = 13;
  static constexpr int32_t kMinTailSize = 32;
  static constexpr int32_t kRecordBufferExtra = 8;

  // The layout of these fields in a table of this version; nothing when a
  // field has a type or width a table cannot hold, the data part would pass
  // kMaxRecordDataSize, or an old table's 8 null bytes cannot hold a bit per
  // field.
  static std::optional<TRecordLayout> Compute(std::span<const TFieldHeader> fields,
                                              double version);

  TRecordLayout() = default;

  int32_t FieldCount() const { return static_cast<int32_t>(offsets_.size()); }
  int32_t FieldOffset(int32_t field_no) const { return offsets_[static_cast<size_t>(field_no)]; }
  int32_t FieldSize(int32_t field_no) const { return sizes_[static_cast<size_t>(field_no)]; }
  TFieldType FieldType(int32_t field_no) const { return types_[static_cast<size_t>(field_no)]; }
  std::span<const int32_t> FieldOffsets() const { return offsets_; }

  int32_t DataSize() const { return data_size_; }
  int32_t RecordIdOffset() const { return data_size_; }
  int32_t NullBytes() const { return null_bytes_; }
  int32_t NullOffset() const { return data_size_ + kRecordIdSize; }
  int32_t CrcOffset() const { return NullOffset() + null_bytes_; }
  int32_t RecordSize() const { return record_size_; }
  int32_t TailSize() const { return record_size_ - data_size_; }
  int32_t RecordBufferSize() const { return record_size_ + kRecordBufferExtra; }
  bool HasBLOBs() const { return blob_field_count_ > 0; }
  int32_t BlobFieldCount() const { return blob_field_count_; }

  // Record-image accessors; the record holds at least RecordSize() bytes.
  uint32_t RecordId(const uint8_t* record) const;
  void SetRecordId(uint8_t* record, uint32_t id) const;
  // Inline: every key compare of the indexes tests two null bits.
  bool IsNull(const uint8_t* record, int32_t field_no) const {
    const uint8_t byte = record[NullOffset() + field_no / 8];
    return (byte >> (field_no % 8) & 1) != 0;
  }
  void SetNull(uint8_t* record, int32_t field_no, bool null) const;
  // The text of a string field as stored: its bytes up to the first zero,
  // at most the field's size (the null bit is not looked at). Inline: the
  // scans that read one field of many records call it per record.
  std::string_view StoredString(const uint8_t* record, int32_t field_no) const {
    return stored::ZeroTerminated(record + FieldOffset(field_no),
                                  static_cast<size_t>(FieldSize(field_no)));
  }

 private:
  std::vector<int32_t> offsets_;
  std::vector<int32_t> sizes_;
  std::vector<TFieldType> types_;
  int32_t data_size_ = 0;
  int32_t null_bytes_ = 0;
  int32_t record_size_ = 0;
  int32_t blob_field_count_ = 0;
};

// Writes a value of source_size bytes into a field slot of size bytes. Texts
// are cut to leave room for their terminator, at a character boundary (a
// UTF-8 character or a UTF-16 surrogate pair stays whole).
void StoreFieldBytes(TFieldType type, uint8_t* slot, size_t size, const uint8_t* source,
                     size_t source_size);

// A date whose day number is 0, or a date-time on day 0: the platform's
// empty date, which the table keeps as null. bytes holds the whole value.
bool IsZeroDate(TFieldType type, const uint8_t* bytes);

}  // namespace vl
