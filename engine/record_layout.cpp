/*
 * Works out where the parts of a record lie and writes values into them. Compute walks the field
 * headers once, adding up offsets, and gives no layout at all when a limit is passed. The
 * accessors then rely on those offsets without checking the field number or the record pointer.
 * StoreFieldBytes and IsZeroDate need no layout, only a field type and raw bytes.
 */
#include "engine/record_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/stored_bytes.h"

namespace vl {

namespace {
// Tables written before this version keep a fixed 8 bytes of null bits.
constexpr double kVersionWithSizedNullBits = 1.24;
constexpr int32_t kOldNullBytes = 8;
}  // namespace

std::optional<TRecordLayout> TRecordLayout::Compute(std::span<const TFieldHeader> fields,
                                                    double version) {
  TRecordLayout layout;
  const auto count = static_cast<int64_t>(fields.size());
  // Bounds the count before memory is reserved for it.
  if (count > kMaxRecordDataSize) return std::nullopt;
  layout.offsets_.reserve(fields.size());
  layout.sizes_.reserve(fields.size());
  layout.types_.reserve(fields.size());
  int64_t offset = 0;
  for (const TFieldHeader& field : fields) {
    if (!IsValidStoredWidth(field.DataType, field.Size)) return std::nullopt;
    layout.offsets_.push_back(static_cast<int32_t>(offset));
    layout.sizes_.push_back(field.Size);
    layout.types_.push_back(field.DataType);
    if (IsBlobFieldType(field.DataType)) ++layout.blob_field_count_;
    offset += field.Size;
    // Checked after each field in 64 bits, so the sum cannot overflow and the offsets fit 32 bits.
    if (offset > kMaxRecordDataSize) return std::nullopt;
  }
  layout.data_size_ = static_cast<int32_t>(offset);
  // Rounds up to whole bytes: 8 fields need 1 byte, 9 need 2. An old table holds at most 64
  // fields, as 65 would need 9 bytes.
  int64_t null_bytes = (count + 7) / 8;
  if (version < kVersionWithSizedNullBits) {
    if (null_bytes > kOldNullBytes) return std::nullopt;
    null_bytes = kOldNullBytes;
  }
  layout.null_bytes_ = static_cast<int32_t>(null_bytes);
  // The minimum of 32 holds up to 15 null bytes (15 + 4 + 13 = 32); with 121 fields there are 16,
  // and the tail grows to 33.
  const int64_t tail =
      std::max<int64_t>(kMinTailSize, null_bytes + kRecordIdSize + kCrcSlotSize);
  layout.record_size_ = static_cast<int32_t>(offset + tail);
  return layout;
}

uint32_t TRecordLayout::RecordId(const uint8_t* record) const {
  return stored::Get<uint32_t>(record, static_cast<size_t>(RecordIdOffset()));
}

void TRecordLayout::SetRecordId(uint8_t* record, uint32_t id) const {
  stored::Put<uint32_t>(record, static_cast<size_t>(RecordIdOffset()), id);
}

void TRecordLayout::SetNull(uint8_t* record, int32_t field_no, bool null) const {
  uint8_t& byte = record[NullOffset() + field_no / 8];
  // Field 10 is bit 2 of byte 1, mask 4.
  const auto bit = static_cast<uint8_t>(1u << (field_no % 8));
  byte = null ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

void StoreFieldBytes(TFieldType type, uint8_t* slot, size_t size, const uint8_t* source,
                     size_t source_size) {
  // Clearing the slot supplies the terminator and the padding, so the copies below write only the
  // value.
  std::memset(slot, 0, size);
  if (type == ftString) {
    // Needs a size of at least 1, and of at least 2 for wide strings. Example: "abé" is 4 bytes in
    // UTF-8; a 4-byte slot leaves 3, which would split the é, so the length steps back to 2 and
    // "ab" is stored.
    const size_t limit = std::min(size - 1, source_size);
    size_t length = strnlen(reinterpret_cast<const char*>(source), limit);
    if (length == limit && length < source_size && source[length] != 0)
      while (length > 0 && (source[length] & 0xC0) == 0x80) --length;
    std::memcpy(slot, source, length);
  } else if (type == ftWideString) {
    const size_t limit = std::min((size - 2) / 2, source_size / 2);
    size_t length = 0;
    while (length < limit && (source[2 * length] != 0 || source[2 * length + 1] != 0)) ++length;
    if (length == limit && length > 0 && 2 * length + 1 < source_size &&
        (source[2 * length] != 0 || source[2 * length + 1] != 0)) {
      // A high surrogate at the cut has lost its partner, so it is dropped too.
      uint16_t last;
      std::memcpy(&last, source + 2 * (length - 1), 2);
      if (last >= 0xD800 && last <= 0xDBFF) --length;
    }
    std::memcpy(slot, source, 2 * length);
  } else {
    std::memcpy(slot, source, std::min(size, source_size));
  }
}

bool IsZeroDate(TFieldType type, const uint8_t* bytes) {
  if (type == ftDate) {
    int32_t day;
    std::memcpy(&day, bytes, 4);
    return day == 0;
  }
  if (type == ftDateTime) {
    double msecs;
    std::memcpy(&msecs, bytes, 8);
    // Compared, not converted: a damaged value may be out of any integer's
    // range, or not a number (which is no zero date).
    return std::fabs(msecs) < 86400000.0;
  }
  return false;
}

}  // namespace vl
