#include "engine/record_layout.h"

#include <algorithm>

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
    if (offset > kMaxRecordDataSize) return std::nullopt;
  }
  layout.data_size_ = static_cast<int32_t>(offset);
  int64_t null_bytes = (count + 7) / 8;
  if (version < kVersionWithSizedNullBits) {
    if (null_bytes > kOldNullBytes) return std::nullopt;
    null_bytes = kOldNullBytes;
  }
  layout.null_bytes_ = static_cast<int32_t>(null_bytes);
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
  const auto bit = static_cast<uint8_t>(1u << (field_no % 8));
  byte = null ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

}  // namespace vl
