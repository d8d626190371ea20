#include "sql/value_set.h"

#include <algorithm>
#include <cmath>

#include "base/tbl_exception.h"
#include "base/value_compare.h"
#include "base/value_convert.h"
#include "base/value_types.h"

namespace vl {
namespace {

constexpr int32_t kErrInvalidTypeCast = 25;

// a < b for two values of one type. CompareValues converts only values that
// are not yet of the comparison type, so values of one type stay as they
// are and may be passed as const.
bool Less(const TQTblValue& a, const TQTblValue& b) {
  return CompareValues(const_cast<TQTblValue&>(a), const_cast<TQTblValue&>(b), false, false) ==
         kCompareLess;
}

// A float or date-time that is not a number (a stored value is untrusted)
// has no place in an order: it takes no part, found neither as a member
// nor as a probe.
bool Unordered(const TQTblValue& value) {
  switch (value.FieldType()) {
    case ftFloat:
    case ftCurrency:
      return std::isnan(ValueGetFloat(value));
    case ftDateTime:
      return std::isnan(ValueGetDateTime(value));
    default:
      return false;
  }
}

}  // namespace

void TQTblValueSet::Add(const TQTblValue& value) {
  if (value.IsNull()) return;
  values_type_ =
      values_.empty() ? value.FieldType() : GetCommonType(values_type_, value.FieldType());
  values_.push_back(value);
  sorted_.clear();
}

void TQTblValueSet::Clear() {
  values_.clear();
  sorted_.clear();
  values_type_ = ftUnknown;
}

const TQTblValueSet::Sorted& TQTblValueSet::SortedIn(TFieldType type) {
  for (const Sorted& sorted : sorted_) {
    if (sorted.type == type) return sorted;
  }
  Sorted sorted{type, {}};
  sorted.values.reserve(values_.size());
  for (const TQTblValue& value : values_) {
    TQTblValue converted(value);
    if (converted.FieldType() != type) ConvertValue(converted, type);
    if (!converted.IsNull() && !Unordered(converted)) sorted.values.push_back(std::move(converted));
  }
  std::sort(sorted.values.begin(), sorted.values.end(), Less);
  sorted_.push_back(std::move(sorted));
  return sorted_.back();
}

bool TQTblValueSet::Contains(const TQTblValue& probe) {
  if (probe.IsNull() || values_.empty()) return false;
  const TFieldType type = ComparisonType(values_type_, probe.FieldType());
  if (type == ftUnknown) throw QTblException(kErrInvalidTypeCast);
  const std::vector<TQTblValue>& values = SortedIn(type).values;
  TQTblValue key(probe);
  if (key.FieldType() != type) ConvertValue(key, type);
  if (key.IsNull() || Unordered(key)) return false;
  const auto found = std::lower_bound(values.begin(), values.end(), key, Less);
  return found != values.end() && !Less(key, *found);
}

}  // namespace vl
