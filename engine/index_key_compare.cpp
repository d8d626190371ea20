#include "engine/index_key_compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "base/collation.h"
#include "engine/stored_bytes.h"

namespace vl {

namespace {

constexpr int64_t kMSecsPerDay = 86400000;
constexpr int64_t kDateDelta = 693594;  // day number of 30 December 1899
// Beyond any valid time stamp (year 9999 ends near 3.2e14 ms); farther values
// are compared as the raw Doubles.
constexpr double kMaxSaneMSecs = 1e15;

template <class T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int SignOf(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Doubles in one total order: by value, -0 level with 0, NaN after all
// numbers and level with every NaN.
int CompareDoubles(double a, double b) {
  if (a < b) return -1;
  if (b < a) return 1;
  const bool a_nan = std::isnan(a), b_nan = std::isnan(b);
  return a_nan == b_nan ? 0 : (a_nan ? 1 : -1);
}

bool SaneMSecs(double msecs) { return std::isfinite(msecs) && std::fabs(msecs) <= kMaxSaneMSecs; }

// The date-time value of a time stamp given as whole milliseconds: days from
// 30 December 1899, the time of day counted forward from midnight also
// before that day (-1.25 is 29 December 1899, 06:00).
double MSecsToDateTime(int64_t msecs) {
  int64_t day = msecs / kMSecsPerDay;
  int64_t time = msecs % kMSecsPerDay;
  if (time < 0) {
    time += kMSecsPerDay;
    --day;
  }
  const auto days = static_cast<double>(day - kDateDelta);
  const double fraction = static_cast<double>(time) / static_cast<double>(kMSecsPerDay);
  return day >= kDateDelta ? days + fraction : days - fraction;
}

int CompareDateTimes(double key, double record, bool exact) {
  if (!SaneMSecs(key) || !SaneMSecs(record)) return CompareDoubles(key, record);
  const auto k = static_cast<int64_t>(std::nearbyint(key));
  const auto r = static_cast<int64_t>(std::nearbyint(record));
  if (k == r) return 0;
  // Whole milliseconds lie further apart than the level tolerance of 1e-8
  // days, and on one day the later time is the greater one; so without
  // exact the order is the order of the stamps.
  if (!exact) return Sign(k, r);
  return CompareDoubles(MSecsToDateTime(k), MSecsToDateTime(r));
}

size_t CodePoints(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return count;
}

int CompareValues(TFieldType type, const uint8_t* k, const uint8_t* r, int32_t width,
                  bool no_case, bool partial, bool exact) {
  switch (type) {
    case ftString: {
      const std::string_view a = stored::ZeroTerminated(k, static_cast<size_t>(width)),
                             b = stored::ZeroTerminated(r, static_cast<size_t>(width));
      // The same bytes are the same text under any collation (and with
      // partial, the key's characters are the record's first ones): level,
      // without the collator.
      if (a == b) return 0;
      if (partial) {
        const size_t n = CodePoints(a);
        return SignOf(no_case ? CollateStrLIComp(a, b, n) : CollateStrLComp(a, b, n));
      }
      return SignOf(no_case ? CollateStrIComp(a, b) : CollateStrComp(a, b));
    }
    case ftWideString: {
      thread_local std::u16string key_scratch, record_scratch;
      const std::u16string_view a = stored::ZeroTerminatedWide(k, static_cast<size_t>(width), key_scratch);
      std::u16string_view b = stored::ZeroTerminatedWide(r, static_cast<size_t>(width), record_scratch);
      if (partial && b.size() > a.size()) b = b.substr(0, a.size());
      return SignOf(Collation().Compare(a, b, no_case));
    }
    case ftSmallint:
      return Sign(stored::Get<int16_t>(k, 0), stored::Get<int16_t>(r, 0));
    case ftInteger:
    case ftTime:
      return Sign(stored::Get<int32_t>(k, 0), stored::Get<int32_t>(r, 0));
    case ftWord:
      return Sign(stored::Get<uint16_t>(k, 0), stored::Get<uint16_t>(r, 0));
    case ftLargeint:
      return Sign(stored::Get<int64_t>(k, 0), stored::Get<int64_t>(r, 0));
    case ftBoolean:
      return Sign(k[0] != 0, r[0] != 0);
    case ftFloat:
    case ftCurrency:
      return CompareDoubles(stored::Get<double>(k, 0), stored::Get<double>(r, 0));
    case ftDate: {
      const int32_t a = std::max(stored::Get<int32_t>(k, 0), 1);
      const int32_t b = std::max(stored::Get<int32_t>(r, 0), 1);
      return Sign(a, b);
    }
    case ftDateTime:
      return CompareDateTimes(stored::Get<double>(k, 0), stored::Get<double>(r, 0), exact);
    default:  // ftBCD, ftBytes: not part of the order
      return 0;
  }
}

bool Ascending(const IndexHeaderType& header, int32_t k) {
  return !header.AllDescending && header.AscendingBit(k);
}

}  // namespace

int64_t RecordIdOrderValue(const TRecordLayout& layout, const IndexHeaderType& header, int32_t k,
                           const uint8_t* record) {
  const uint32_t id = layout.RecordId(record);
  if (!header.SignedRecordId) return id;
  const int64_t value = static_cast<int32_t>(id);
  return Ascending(header, k) ? value : -value;
}

int CompareIndexKeys(const TRecordLayout& layout, const IndexHeaderType& header,
                     const uint8_t* key, const uint8_t* record, bool case_insensitive,
                     bool partial, bool exact) {
  const int32_t count =
      std::min<int32_t>(header.FieldCount, static_cast<int32_t>(header.FieldNumbers.size()));
  for (int32_t k = 0; k < count; ++k) {
    const int32_t no = header.FieldNumbers[static_cast<size_t>(k)];
    if (no == -1) {
      const int result = Sign(RecordIdOrderValue(layout, header, k, key),
                              RecordIdOrderValue(layout, header, k, record));
      if (result != 0) return result;
      continue;
    }
    if (no < 0 || no >= layout.FieldCount()) continue;
    const bool ascending = Ascending(header, k);
    const bool no_case =
        case_insensitive || header.AllCaseInsensitive || header.CaseInsensitiveBit(k);
    const bool key_null = layout.IsNull(key, no), record_null = layout.IsNull(record, no);
    int result;
    if (key_null || record_null) {
      result = key_null == record_null ? 0 : (key_null ? -1 : 1);
    } else {
      const int32_t offset = layout.FieldOffset(no);
      result = CompareValues(layout.FieldType(no), key + offset, record + offset,
                             layout.FieldSize(no), no_case, partial, exact);
    }
    if (result != 0) return ascending ? result : -result;
  }
  return 0;
}

}  // namespace vl
