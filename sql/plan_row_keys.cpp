/*
 * Brings the key values of two row sets to one type per column pair, then orders and compares rows
 * by them. A caller derives the types with KeyCommonTypes, converts both sides with
 * ConvertKeyTuples and only then sorts with SortedKeyRows. Sorting goes through CompareKeyTuples,
 * the same function a caller uses to match rows, so a merge over two sorted sides can rely on both
 * being in that order. Failures are rethrown under the caller's error codes with the names of the
 * column pair.
 */
#include "sql/plan_row_keys.h"

#include <algorithm>
#include <numeric>

#include "base/tbl_exception.h"
#include "base/value_compare.h"
#include "base/value_convert.h"
#include "base/value_types.h"

namespace vl {

namespace {

// The name lists may be shorter than the key; a missing name gives an empty text in the message
// instead of a read past the end.
std::string NameAt(const std::vector<std::string>& names, size_t k) {
  return k < names.size() ? names[k] : std::string();
}

[[noreturn]] void Raise(int32_t code, const TQTblKeyErrors& errors, size_t k) {
  throw QTblException::Fmt(code, {NameAt(errors.left_names, k), NameAt(errors.right_names, k)});
}

}  // namespace

std::vector<TFieldType> KeyCommonTypes(const std::vector<TFieldType>& left,
                                       const std::vector<TFieldType>& right,
                                       const TQTblKeyErrors& errors) {
  // Columns of left without a partner in right keep ftUnknown.
  std::vector<TFieldType> types(left.size(), ftUnknown);
  for (size_t k = 0; k < left.size() && k < right.size(); ++k) {
    types[k] = GetCommonType(left[k], right[k]);
    if (types[k] == ftUnknown) Raise(errors.cast_error, errors, k);
  }
  return types;
}

void ConvertKeyValue(TQTblValue& value, TFieldType type, const TQTblKeyErrors& errors, size_t k) {
  if (value.IsNull()) {
    // A null has nothing to convert, but it still takes on the column's type.
    ValueSetNull(value, type);
    return;
  }
  if (value.FieldType() != type) {
    try {
      ConvertValue(value, type);
    } catch (const QTblException&) {
      Raise(errors.cast_error, errors, k);
    }
  }
  // An empty string is a null and never matches.
  if ((value.FieldType() == ftString && ValueTextView(value).empty()) ||
      (value.FieldType() == ftWideString && ValueGetWideString(value).empty())) {
    ValueSetNull(value, type);
  }
}

namespace {

void ConvertKeyTuple(std::span<TQTblValue> tuple, const std::vector<TFieldType>& types,
                     const TQTblKeyErrors& errors) {
  for (size_t k = 0; k < tuple.size() && k < types.size(); ++k) {
    ConvertKeyValue(tuple[k], types[k], errors, k);
  }
}

// Rows 0..count-1 ordered by the tuple at(row) gives; equal tuples keep
// their order.
template <typename At>
std::vector<int32_t> SortRows(size_t count, At at, const TQTblKeyErrors& errors) {
  // Row numbers are sorted, not the tuples: keys 30, 10, 20 give 1, 2, 0.
  std::vector<int32_t> rows(count);
  std::iota(rows.begin(), rows.end(), 0);
  std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
    return CompareKeyTuples(at(static_cast<size_t>(a)), at(static_cast<size_t>(b)), errors) < 0;
  });
  return rows;
}

}  // namespace

void ConvertKeyTuples(std::vector<TQTblKeyTuple>& tuples, const std::vector<TFieldType>& types,
                      const TQTblKeyErrors& errors) {
  for (TQTblKeyTuple& tuple : tuples) ConvertKeyTuple(tuple, types, errors);
}

void ConvertKeyTuples(TQTblKeyRows& rows, const std::vector<TFieldType>& types,
                      const TQTblKeyErrors& errors) {
  for (size_t r = 0; r < rows.Count(); ++r) ConvertKeyTuple(rows.Row(r), types, errors);
}

// The first column that differs decides: (1, null) against (1, 5) ties on column 0 and gives -1 on
// column 1. Columns beyond the shorter tuple are ignored.
int CompareKeyTuples(TQTblKeyView a, TQTblKeyView b, const TQTblKeyErrors& errors) {
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
    const bool a_null = a[k].IsNull();
    const bool b_null = b[k].IsNull();
    if (a_null || b_null) {
      // Two nulls tie here, so a caller for which nulls must not match has to test KeyTupleHasNull
      // itself.
      if (a_null && b_null) continue;
      return a_null ? -1 : 1;
    }
    uint8_t result;
    try {
      const TFieldType type = a[k].FieldType();
      if (type == b[k].FieldType() && ComparisonType(type, type) == type) {
        // Values already of their common type are compared as they are:
        // CompareValues converts nothing then, so the tuples stay
        // untouched, and sorting many rows copies no values.
        result = CompareValues(const_cast<TQTblValue&>(a[k]), const_cast<TQTblValue&>(b[k]),
                               false, false);
      } else {
        // The types still differ or need conversion, so copies are compared and the caller's const
        // tuples keep their values.
        TQTblValue x(a[k]);
        TQTblValue y(b[k]);
        result = CompareValues(x, y, false, false);
      }
    } catch (const QTblException& e) {
      Raise(e.NativeError() == 28 ? errors.compare_error : errors.cast_error, errors, k);
    }
    // An empty string reads as a null only once compared.
    if (result == kCompareBothNull || result == kCompareEqual) continue;
    if (result == kCompareFirstNull || result == kCompareLess) return -1;
    return 1;
  }
  return 0;
}

// Tests IsNull alone, so run it after ConvertKeyValue has turned empty strings into nulls.
bool KeyTupleHasNull(TQTblKeyView tuple) {
  return std::any_of(tuple.begin(), tuple.end(), [](const TQTblValue& v) { return v.IsNull(); });
}

std::vector<int32_t> SortedKeyRows(const std::vector<TQTblKeyTuple>& tuples,
                                   const TQTblKeyErrors& errors) {
  // The explicit return type makes this a view; a deduced one would copy a whole tuple for each
  // comparison.
  return SortRows(tuples.size(), [&](size_t row) -> TQTblKeyView { return tuples[row]; }, errors);
}

std::vector<int32_t> SortedKeyRows(const TQTblKeyRows& rows, const TQTblKeyErrors& errors) {
  return SortRows(rows.Count(), [&](size_t row) { return rows[row]; }, errors);
}

}  // namespace vl
