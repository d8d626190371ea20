/*
 * Translates table and field headers between structs and the little-endian bytes of a .dat file.
 * One set of offsets per layout drives both directions, so encoding and decoding agree as long as
 * they are given the same version. Encoders zero the output first and then place the values.
 * Decoders refuse an overlong name and, for a field, a type or width a table cannot hold, while
 * the table header's numbers pass through untested for the caller to check.
 */
#include "engine/table_header.h"

#include <algorithm>

#include "engine/stored_bytes.h"
#include "engine/table_corruption.h"

namespace vl {

namespace {

// Offsets of the table header after the name, per layout.
struct TableHeaderOffsets {
  size_t name_slot, field_count, record_count, version, record_id_mode;
};
constexpr TableHeaderOffsets kNewTable{256, 260, 264, 268, 276};
// Version starts at 40, not 36, because four reserved bytes follow the record count in this
// layout.
constexpr TableHeaderOffsets kOldTable{24, 28, 32, 40, 48};

// Field header offsets from the end of the name slot.
constexpr size_t kFieldType = 0;
// One type byte and two reserved bytes come first, so the size stands at 256 + 3 = 259 or 21 + 3 =
// 24.
constexpr size_t kFieldSize = 3;
constexpr size_t kFieldRequired = 7;
constexpr size_t kNewFieldName = 256;
constexpr size_t kOldFieldName = 21;

// Compilation stops if a name slot and its header size drift apart: 4 + 256 + 4 + 4 + 8 + 4 + 4 =
// 284. In the field headers, 11 is 1 type, 2 reserved, 4 size, 1 required and 3 reserved bytes.
static_assert(4 + kNewTable.name_slot + 4 + 4 + 8 + 4 + 4 == kTableHeaderSize);
static_assert(4 + kOldTable.name_slot + 4 + 4 + 4 + 8 + 4 + 4 == kOldTableHeaderSize);
static_assert(kNewFieldName + 11 == kFieldHeaderSize);
static_assert(kOldFieldName + 11 == kOldFieldHeaderSize);

const TableHeaderOffsets& TableOffsets(double version) {
  return UsesOldTableHeader(version) ? kOldTable : kNewTable;
}

// Has its own limit: version 4.495 takes the 21-byte slot here but the current layout in
// TableOffsets.
size_t FieldNameSlot(double version) {
  return UsesOldFieldHeader(version) ? kOldFieldName : kNewFieldName;
}

}  // namespace

void EncodeTableHeader(const TTableHeader& header, std::span<uint8_t> out) {
  const TableHeaderOffsets& o = TableOffsets(header.Version);
  // Reserved bytes and the unused rest of the name slot keep the zeros set here.
  std::fill(out.begin(), out.end(), uint8_t{0});
  uint8_t* p = out.data();
  stored::Put<int32_t>(p, 0, header.LastAutoInc);
  stored::PutShortString(p, 4, o.name_slot, header.RecordIdFieldName);
  stored::Put<int32_t>(p, o.field_count, header.FieldCount);
  stored::Put<int32_t>(p, o.record_count, header.RecordCount);
  stored::Put<double>(p, o.version, header.Version);
  p[o.record_id_mode] = header.RecordIdMode;
  p[o.record_id_mode + 1] = header.BLOBCompression;
  p[o.record_id_mode + 2] = header.Encrypted;
  // A counter of 300 leaves 44 in this byte; decoding takes the full value from the int32 after
  // it.
  p[o.record_id_mode + 3] = static_cast<uint8_t>(header.ChangeCounter & 0xFF);
  stored::Put<int32_t>(p, o.record_id_mode + 4, header.ChangeCounter);
}

TTableHeader DecodeTableHeader(std::span<const uint8_t> bytes, double version,
                               std::string_view file_name, int64_t file_offset) {
  const TableHeaderOffsets& o = TableOffsets(version);
  const uint8_t* p = bytes.data();
  TTableHeader header;
  header.LastAutoInc = stored::Get<int32_t>(p, 0);
  auto name = stored::GetShortString(p, 4, o.name_slot);
  if (!name) RaiseTableCorrupted(file_name, file_offset + 4, "record-id field name too long");
  header.RecordIdFieldName = std::move(*name);
  header.FieldCount = stored::Get<int32_t>(p, o.field_count);
  header.RecordCount = stored::Get<int32_t>(p, o.record_count);
  // Taken from the bytes, so it can differ from the version argument that chose the offsets;
  // OpenTable tests that both mean the same layout.
  header.Version = stored::Get<double>(p, o.version);
  header.RecordIdMode = p[o.record_id_mode];
  header.BLOBCompression = p[o.record_id_mode + 1];
  header.Encrypted = p[o.record_id_mode + 2];
  header.ChangeCounter = stored::Get<int32_t>(p, o.record_id_mode + 4);
  return header;
}

void EncodeFieldHeader(const TFieldHeader& field, double version, std::span<uint8_t> out) {
  const size_t slot = FieldNameSlot(version);
  std::fill(out.begin(), out.end(), uint8_t{0});
  uint8_t* p = out.data();
  stored::PutShortString(p, 0, slot, field.Name);
  p[slot + kFieldType] = static_cast<uint8_t>(field.DataType);
  stored::Put<int32_t>(p, slot + kFieldSize, field.Size);
  p[slot + kFieldRequired] = field.Required ? 1 : 0;
}

TFieldHeader DecodeFieldHeader(std::span<const uint8_t> bytes, double version,
                               std::string_view file_name, int64_t file_offset) {
  const size_t slot = FieldNameSlot(version);
  const uint8_t* p = bytes.data();
  TFieldHeader field;
  auto name = stored::GetShortString(p, 0, slot);
  if (!name) RaiseTableCorrupted(file_name, file_offset, "field name too long");
  field.Name = std::move(*name);
  field.DataType = static_cast<TFieldType>(p[slot + kFieldType]);
  // The type is tested before the width, because the width test depends on it.
  if (!IsStoredFieldType(field.DataType)) {
    RaiseTableCorrupted(file_name, file_offset + static_cast<int64_t>(slot + kFieldType),
                        "field type " + std::to_string(p[slot + kFieldType]) +
                            " cannot be stored");
  }
  field.Size = stored::Get<int32_t>(p, slot + kFieldSize);
  if (!IsValidStoredWidth(field.DataType, field.Size)) {
    RaiseTableCorrupted(file_name, file_offset + static_cast<int64_t>(slot + kFieldSize),
                        "field width " + std::to_string(field.Size) + " does not fit type " +
                            std::to_string(p[slot + kFieldType]));
  }
  // Any non-zero byte counts as required, and encoding writes it back as 1.
  field.Required = p[slot + kFieldRequired] != 0;
  return field;
}

}  // namespace vl
