/*
 * Turns a record into a string of bytes whose plain byte order is the index order.
 * AppendIndexSortKey walks the index fields, has AppendValue encode each value by type, and
 * inverts the bytes of descending fields afterwards. The encoders must stay in step with the
 * per-type compare behind CompareIndexKeys: changing one side alone would let sorted records
 * disagree with key searches.
 */
#include "engine/index_sort_key.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/collation.h"
#include "engine/stored_bytes.h"

namespace vl {

namespace {

// Beyond any valid time stamp, as the compare has it: farther date-times
// keep their raw value.
constexpr double kMaxSaneMSecs = 1e15;

// The highest byte goes first so that the first differing byte decides: 258 in two bytes is 01 02,
// which sorts after 00 FF for 255.
void AppendBigEndian(uint64_t value, int bytes, std::string& out) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<char>(static_cast<uint8_t>(value >> shift)));
}

template <class T>
void AppendSigned(T value, std::string& out) {
  using U = std::make_unsigned_t<T>;
  // Flipping the sign bit moves negative numbers below the others in unsigned order: as int16_t,
  // -1 becomes 0x7FFF, 0 becomes 0x8000 and 1 becomes 0x8001.
  constexpr U kSign = U{1} << (8 * sizeof(T) - 1);
  AppendBigEndian(static_cast<U>(static_cast<U>(value) ^ kSign), sizeof(T), out);
}

// By value, -0 level with 0, every NaN after all numbers and level.
void AppendDouble(double value, std::string& out) {
  uint64_t bits;
  if (std::isnan(value)) {
    // All ones lies above the code of positive infinity, and one code for every NaN makes them
    // level.
    bits = ~uint64_t{0};
  } else {
    // -0 passes this test and loses its sign; with the sign kept, the two zeros would get
    // different keys.
    if (value == 0) value = 0;  // -0
    bits = std::bit_cast<uint64_t>(value);
    // Negative values are inverted whole because a larger magnitude must sort lower; the others
    // only gain the top bit. -1.0 starts with 0x400F and 1.0 with 0xBFF0.
    bits = (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
  }
  AppendBigEndian(bits, 8, out);
}

void AppendValue(TFieldType type, const uint8_t* v, int32_t width, bool no_case,
                 std::string& out) {
  switch (type) {
    case ftString:
      Collation().AppendSortKey(stored::ZeroTerminated(v, static_cast<size_t>(width)), no_case, out);
      return;
    case ftWideString: {
      thread_local std::u16string scratch;
      Collation().AppendSortKey(stored::ZeroTerminatedWide(v, static_cast<size_t>(width), scratch), no_case, out);
      return;
    }
    case ftSmallint:
      AppendSigned(stored::Get<int16_t>(v, 0), out);
      return;
    case ftInteger:
    case ftTime:
      AppendSigned(stored::Get<int32_t>(v, 0), out);
      return;
    case ftWord:
      AppendBigEndian(stored::Get<uint16_t>(v, 0), 2, out);
      return;
    case ftLargeint:
      AppendSigned(stored::Get<int64_t>(v, 0), out);
      return;
    case ftBoolean:
      out.push_back(v[0] != 0 ? 1 : 0);
      return;
    case ftFloat:
    case ftCurrency:
      AppendDouble(stored::Get<double>(v, 0), out);
      return;
    case ftDate:
      AppendSigned(std::max(stored::Get<int32_t>(v, 0), 1), out);
      return;
    case ftDateTime: {
      // Two sane stamps compare rounded; a stamp beyond them compares raw
      // and lies beyond every rounded one, so rounding only the sane ones
      // keeps the compare's order.
      const double value = stored::Get<double>(v, 0);
      const bool sane = std::isfinite(value) && std::fabs(value) <= kMaxSaneMSecs;
      AppendDouble(sane ? std::nearbyint(value) : value, out);
      return;
    }
    default:  // ftBCD, ftBytes: not part of the order
      return;
  }
}

}  // namespace

void AppendIndexSortKey(const TRecordLayout& layout, const IndexHeaderType& header,
                        const uint8_t* record, std::string& out) {
  const int32_t count =
      std::min<int32_t>(header.FieldCount, static_cast<int32_t>(header.FieldNumbers.size()));
  for (int32_t k = 0; k < count; ++k) {
    const int32_t no = header.FieldNumbers[static_cast<size_t>(k)];
    // This branch leaves before the inversion below, so a descending option cannot turn an
    // unsigned record id around.
    if (no == -1 && !header.SignedRecordId) {
      AppendBigEndian(layout.RecordId(record), 4, out);
      continue;
    }
    // A field outside the layout adds no bytes, which makes it level for all records, as in the
    // compare.
    if (no < -1 || no >= layout.FieldCount()) continue;
    // The string may already hold earlier fields, so the inversion has to begin where this field's
    // bytes begin.
    const size_t start = out.size();
    if (no == -1) {
      AppendSigned(static_cast<int32_t>(layout.RecordId(record)), out);
    } else if (layout.IsNull(record, no)) {
      out.push_back(0);
    } else {
      out.push_back(1);
      const bool no_case = header.AllCaseInsensitive || header.CaseInsensitiveBit(k);
      AppendValue(layout.FieldType(no), record + layout.FieldOffset(no), layout.FieldSize(no),
                  no_case, out);
    }
    if (header.AllDescending || !header.AscendingBit(k)) {
      // The markers turn around too: null goes from 0 to 0xFF and a value from 1 to 0xFE, so nulls
      // come last.
      for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
    }
  }
}

}  // namespace vl
