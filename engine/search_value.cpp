/*
 * Turns one typed value into a record-shaped buffer that can be compared with stored records.
 * InitSearchValue has to come first, because it gives the buffer its size and the Store functions
 * write at fixed offsets without checking it. They choose by field type, reduce the value to what
 * the field can hold and note in the relation byte what was lost. Storing leaves the null bits as
 * they were, so SetSearchValueNull must clear them for a condition on a real value.
 */
#include "engine/search_value.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/field_header.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace vl {

namespace {

// The reference points into the vector, so it holds only until buffer is next resized.
int8_t& Relation(const TRecordLayout& layout, std::vector<uint8_t>& buffer) {
  return reinterpret_cast<int8_t&>(buffer[static_cast<size_t>(layout.RecordSize())]);
}

uint8_t* Slot(const TRecordLayout& layout, int32_t field_no, std::vector<uint8_t>& buffer) {
  return buffer.data() + layout.FieldOffset(field_no);
}

// Brings value into [low, high]; the relation of the true value to the
// stored one.
int8_t ClampToRange(int64_t& value, int64_t low, int64_t high) {
  // For an ftSmallint field 40000 becomes 32767 with kValueAboveAll, and -40000 becomes -32768
  // with kValueBelowAll.
  if (value < low) {
    value = low;
    return kValueBelowAll;
  }
  if (value > high) {
    value = high;
    return kValueAboveAll;
  }
  return kValueStored;
}

[[noreturn]] void Unsupported() {
  throw Exception("Error in TQuorDataSet.PrepareValueBuffer - unsupported field type!");
}

}  // namespace

void InitSearchValue(const TRecordLayout& layout, std::vector<uint8_t>& buffer) {
  // Assigning drops an earlier value together with its text tail; the extra zero byte is the
  // relation kValueStored.
  buffer.assign(static_cast<size_t>(layout.RecordSize()) + 1, 0);
  std::memset(buffer.data() + layout.NullOffset(), 0xFF, static_cast<size_t>(layout.NullBytes()));
}

void SetSearchValueNull(const TRecordLayout& layout, std::vector<uint8_t>& buffer, bool null) {
  std::memset(buffer.data() + layout.NullOffset(), null ? 0xFF : 0,
              static_cast<size_t>(layout.NullBytes()));
}

int8_t SearchValueRelation(const TRecordLayout& layout, const std::vector<uint8_t>& buffer) {
  // A buffer too short to have a relation byte, even an empty one, counts as holding an exact
  // value.
  if (buffer.size() <= static_cast<size_t>(layout.RecordSize())) return kValueStored;
  return static_cast<int8_t>(buffer[static_cast<size_t>(layout.RecordSize())]);
}

// The view points into buffer and ends with the next change to it. A missing tail and an empty
// text look the same.
std::string_view SearchValueText(const TRecordLayout& layout, const std::vector<uint8_t>& buffer) {
  const auto at = static_cast<size_t>(layout.RecordSize()) + 1;
  if (buffer.size() <= at) return {};
  return {reinterpret_cast<const char*>(buffer.data() + at), buffer.size() - at};
}

void SetSearchValueText(const TRecordLayout& layout, std::vector<uint8_t>& buffer,
                        std::string_view text) {
  // Cuts off the old tail but keeps the image and the relation. text must not be a view into this
  // buffer, whose bytes may move or vanish here.
  buffer.resize(static_cast<size_t>(layout.RecordSize()) + 1);
  buffer.insert(buffer.end(), text.begin(), text.end());
}

void StoreSearchInteger(const TRecordLayout& layout, int32_t field_no, int64_t value,
                        std::vector<uint8_t>& buffer) {
  uint8_t* slot = Slot(layout, field_no, buffer);
  int64_t low, high;
  switch (layout.FieldType(field_no)) {
    case ftSmallint: low = INT16_MIN; high = INT16_MAX; break;
    case ftWord: low = 0; high = UINT16_MAX; break;
    case ftInteger:
    case ftAutoInc: low = INT32_MIN; high = INT32_MAX; break;
    case ftLargeint: low = INT64_MIN; high = INT64_MAX; break;
    case ftFloat:
    case ftCurrency: StoreSearchFloat(layout, field_no, static_cast<double>(value), buffer); return;
    default: Unsupported();
  }
  // Clamping changes value itself, so it has to come before the copy: the low two bytes of 70000
  // alone would read as 4464 in an ftSmallint field.
  Relation(layout, buffer) = ClampToRange(value, low, high);
  const auto size = static_cast<size_t>(layout.FieldSize(field_no));
  std::memcpy(slot, &value, std::min(size, sizeof value));  // little-endian: the low bytes
}

void StoreSearchRecordId(const TRecordLayout& layout, int64_t value, std::vector<uint8_t>& buffer) {
  Relation(layout, buffer) = ClampToRange(value, INT32_MIN, INT32_MAX);
  // The casts keep the bit pattern, so -1 is passed on as 0xFFFFFFFF.
  layout.SetRecordId(buffer.data(), static_cast<uint32_t>(static_cast<int32_t>(value)));
}

// StoreSearchInteger calls this for float fields, and this calls it back for integer fields; the
// field type picks opposite branches, so the two do not loop.
void StoreSearchFloat(const TRecordLayout& layout, int32_t field_no, double value,
                      std::vector<uint8_t>& buffer) {
  const TFieldType type = layout.FieldType(field_no);
  if (type == ftFloat || type == ftCurrency) {
    std::memcpy(Slot(layout, field_no, buffer), &value, 8);
    Relation(layout, buffer) = kValueStored;
    return;
  }
  if (type == ftSmallint || type == ftWord || type == ftInteger || type == ftAutoInc ||
      type == ftLargeint) {
    // NaN fails both range tests below and would reach the cast to int64_t, which is undefined for
    // it.
    if (std::isnan(value)) throw Exception("Error in TQuorDataSet.PrepareValueBuffer - NaN search value");
    const double floor = std::floor(value);
    // The bounds lie just inside the int64_t range, so the cast further down is defined;
    // infinities are caught here too.
    if (floor < -9.2e18 || floor > 9.2e18) {
      StoreSearchInteger(layout, field_no, floor < 0 ? INT64_MIN : INT64_MAX, buffer);
      // Must follow the store: an ftLargeint field accepts INT64_MAX as in range, which leaves
      // kValueStored in the byte.
      Relation(layout, buffer) = floor < 0 ? kValueBelowAll : kValueAboveAll;
      return;
    }
    StoreSearchInteger(layout, field_no, static_cast<int64_t>(floor), buffer);
    // Rounding down puts the true value above the stored one for either sign: 2.5 is stored as 2,
    // -2.5 as -3. A clamped value keeps its relation, so 40000.5 in an ftSmallint field stays
    // kValueAboveAll.
    if (floor != value && Relation(layout, buffer) == kValueStored) Relation(layout, buffer) = kValueJustAbove;
    return;
  }
  Unsupported();
}

void StoreSearchText(const TRecordLayout& layout, int32_t field_no, std::string_view text,
                     std::vector<uint8_t>& buffer) {
  const TFieldType type = layout.FieldType(field_no);
  const auto size = static_cast<size_t>(layout.FieldSize(field_no));
  uint8_t* slot = Slot(layout, field_no, buffer);
  if (type == ftString) {
    std::memset(slot, 0, size);
    // One byte is kept for the terminating zero: with size 5, "abcdef" is stored as "abcd" and
    // marked kValueJustAbove.
    const size_t length = Utf8PrefixLength(text, size - 1);
    std::memcpy(slot, text.data(), length);
    Relation(layout, buffer) = length < text.size() ? kValueJustAbove : kValueStored;
    return;
  }
  if (type == ftWideString) {
    std::memset(slot, 0, size);
    const std::u16string wide = Utf8ToUtf16(text);
    // Size counts bytes, two of them for the terminator, so a size of 10 leaves room for 4 units.
    const size_t units = Utf16PrefixLength(wide, (size - 2) / 2);
    std::memcpy(slot, wide.data(), 2 * units);
    Relation(layout, buffer) = units < wide.size() ? kValueJustAbove : kValueStored;
    return;
  }
  Unsupported();
}

void StoreSearchDateTime(const TRecordLayout& layout, int32_t field_no, TDateTime value,
                         std::vector<uint8_t>& buffer) {
  const TFieldType type = layout.FieldType(field_no);
  if (type != ftDate && type != ftTime && type != ftDateTime) Unsupported();
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  uint8_t* slot = Slot(layout, field_no, buffer);
  if (type == ftDate) {
    std::memcpy(slot, &stamp.Date, 4);
    // A time of day on a date field lies just after that day.
    Relation(layout, buffer) = stamp.Time != 0 ? kValueJustAbove : kValueStored;
  } else if (type == ftTime) {
    // The day is dropped without a trace in the relation: only the time of day counts for an
    // ftTime field.
    std::memcpy(slot, &stamp.Time, 4);
    Relation(layout, buffer) = kValueStored;
  } else {
    const double msecs = TimeStampToMSecs(stamp);
    std::memcpy(slot, &msecs, 8);
    Relation(layout, buffer) = kValueStored;
  }
}

void StoreSearchBoolean(const TRecordLayout& layout, int32_t field_no, bool value,
                        std::vector<uint8_t>& buffer) {
  if (layout.FieldType(field_no) != ftBoolean) Unsupported();
  const uint16_t stored = value ? 1 : 0;
  std::memcpy(Slot(layout, field_no, buffer), &stored,
              std::min<size_t>(2, static_cast<size_t>(layout.FieldSize(field_no))));
  Relation(layout, buffer) = kValueStored;
}

}  // namespace vl
