/*
 * Converts BLOB headers to and from a fixed byte layout and keeps a growable array of them with a
 * part list for each. rows_ and parts_ are resized together, with the same action and capacity, so
 * one index serves both. The accessors check against count_ rather than the capacity, which keeps
 * spare rows out of reach.
 */
#include "base/blob_headers_array.h"

#include <cstring>
#include <string>

#include "platform/exception.h"

namespace vl {
namespace {

constexpr int32_t kStep = 1000;
constexpr int32_t kMaxStep = 10000;

// Assembles the value lowest byte first, so neither the processor's byte order nor the alignment
// of p matters. The bytes 1, 2, 0, 0 give 513. The shifts are done unsigned so that the top byte
// cannot overflow a signed integer.
int32_t LoadI32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);
}

void StoreI32(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

// p must hold 16 + kCrcTextSize bytes: four integers at offsets 0, 4, 8 and 12, then CrcText
// copied byte for byte.
TBLOBHeader TBLOBHeader::LoadFrom(const uint8_t* p) {
  TBLOBHeader h;
  h.PartCount = LoadI32(p);
  h.PartListOffset = LoadI32(p + 4);
  h.StoredSize = LoadI32(p + 8);
  h.PlainSize = LoadI32(p + 12);
  std::memcpy(h.CrcText.data(), p + 16, kCrcTextSize);
  return h;
}

// The offsets must stay the same as in LoadFrom, and p needs room for as many bytes.
void TBLOBHeader::StoreTo(uint8_t* p) const {
  StoreI32(p, PartCount);
  StoreI32(p + 4, PartListOffset);
  StoreI32(p + 8, StoredSize);
  StoreI32(p + 12, PlainSize);
  std::memcpy(p + 16, CrcText.data(), kCrcTextSize);
}

TtvBLOBHeadersArray::TtvBLOBHeadersArray(int32_t count) : rule_(kStep, kStep, kMaxStep) {
  SetCount(count);
}

void TtvBLOBHeadersArray::RaiseBadIndex(const char* method, int32_t index) const {
  throw EInternalError(std::string("TtvBLOBHeadersArray.") + method +
                       " - index out of range, index = " + std::to_string(index) +
                       ", itemCount = " + std::to_string(count_));
}

TBLOBHeader& TtvBLOBHeadersArray::operator[](int32_t index) {
  if (index < 0 || index >= count_) RaiseBadIndex("Items", index);
  return rows_[static_cast<size_t>(index)];
}

const TBLOBHeader& TtvBLOBHeadersArray::operator[](int32_t index) const {
  if (index < 0 || index >= count_) RaiseBadIndex("Items", index);
  return rows_[static_cast<size_t>(index)];
}

TBLOBPartList& TtvBLOBHeadersArray::PartList(int32_t index) {
  if (index < 0 || index >= count_) RaiseBadIndex("PartList", index);
  return parts_[static_cast<size_t>(index)];
}

const TBLOBPartList& TtvBLOBHeadersArray::PartList(int32_t index) const {
  if (index < 0 || index >= count_) RaiseBadIndex("PartList", index);
  return parts_[static_cast<size_t>(index)];
}

void TtvBLOBHeadersArray::SetCount(int32_t count) {
  // RaiseBadIndex throws, so a negative count is refused before anything has changed.
  if (count < 0) RaiseBadIndex("SetCount", count);
  const int32_t old_count = count_;
  const TGrowthRule::TResize action = rule_.Apply(count_, count);
  ResizeStorage(rows_, action, rule_.Capacity());
  ResizeStorage(parts_, action, rule_.Capacity());
  switch (action) {
    case TGrowthRule::TResize::kFree:
      // Once the storage is freed, both steps go back to kStep, dropping whatever step size
      // earlier growth had reached.
      rule_.ResetSteps(kStep, kStep);
      break;
    case TGrowthRule::TResize::kGrow:
      // Clears up to the full capacity, not just to count, because a later SetCount that needs no
      // resize does no clearing of its own.
      for (int32_t i = old_count; i < rule_.Capacity(); ++i) {
        const size_t k = static_cast<size_t>(i);
        parts_[k].clear();
        rows_[k].PartCount = 0;
        rows_[k].StoredSize = 0;
      }
      break;
    case TGrowthRule::TResize::kShrink:
    case TGrowthRule::TResize::kNone:
      break;
  }
  count_ = count;
}

void TtvBLOBHeadersArray::ClearItem(int32_t index) {
  // operator[] checks the index, which also covers the direct access to parts_ below.
  // PartListOffset and CrcText keep their old values.
  TBLOBHeader& row = (*this)[index];
  row.PartCount = 0;
  row.StoredSize = 0;
  row.PlainSize = 0;
  parts_[static_cast<size_t>(index)].clear();
}

}  // namespace vl
