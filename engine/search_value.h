// Search values: the value of one search condition in the stored form of
// its field, so that it compares with records through CompareIndexKeys.
//
// Value buffer (a std::vector<uint8_t>):
//   0            a record image (RecordSize bytes): the value at the field's
//                place, the record id in its slot, the null bits all set (the
//                condition looks for nulls) or all clear
//   RecordSize   how the true value relates to the stored one, 1 byte:
//                  0  it is the stored value
//                  1  above every value of the field (a number beyond its
//                     type's range)
//                 -1  below every value of the field
//                  2  just above the stored value (a text longer than the
//                     field, whose stored prefix it extends; a fraction
//                     cut from an integer field)
//   RecordSize+1 the whole value text (LIKE patterns; BLOB fields hold no
//                value in the record)
// The relation byte lets a value that the field cannot hold compare as it is
// ("=" matches nothing, "<" everything not null) instead of wrapping or
// matching a prefix.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/record_layout.h"
#include "platform/date_time.h"

namespace vl {

inline constexpr int8_t kValueStored = 0;
inline constexpr int8_t kValueAboveAll = 1;
inline constexpr int8_t kValueBelowAll = -1;
inline constexpr int8_t kValueJustAbove = 2;

// A zero record image with every null bit set and an empty tail.
void InitSearchValue(const TRecordLayout& layout, std::vector<uint8_t>& buffer);
void SetSearchValueNull(const TRecordLayout& layout, std::vector<uint8_t>& buffer, bool null);
int8_t SearchValueRelation(const TRecordLayout& layout, const std::vector<uint8_t>& buffer);
std::string_view SearchValueText(const TRecordLayout& layout, const std::vector<uint8_t>& buffer);
void SetSearchValueText(const TRecordLayout& layout, std::vector<uint8_t>& buffer,
                        std::string_view text);

// Stores a value into field field_no of the buffer's record image, setting
// the relation byte; the buffer was made by InitSearchValue. Each raises
// when the field's type cannot take that kind of value.
void StoreSearchInteger(const TRecordLayout& layout, int32_t field_no, int64_t value,
                        std::vector<uint8_t>& buffer);
void StoreSearchFloat(const TRecordLayout& layout, int32_t field_no, double value,
                      std::vector<uint8_t>& buffer);
void StoreSearchText(const TRecordLayout& layout, int32_t field_no, std::string_view text,
                     std::vector<uint8_t>& buffer);
void StoreSearchDateTime(const TRecordLayout& layout, int32_t field_no, TDateTime value,
                         std::vector<uint8_t>& buffer);
void StoreSearchBoolean(const TRecordLayout& layout, int32_t field_no, bool value,
                        std::vector<uint8_t>& buffer);
// Stores a record id into the buffer's record-id slot. Ids are signed 32-bit
// numbers: a value beyond that range lies above or below every id.
void StoreSearchRecordId(const TRecordLayout& layout, int64_t value, std::vector<uint8_t>& buffer);

}  // namespace vl
