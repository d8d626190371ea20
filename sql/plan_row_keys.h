// Key tuples of plan rows, as joins and INTERSECT / EXCEPT compare them:
// each key column of the two sides is brought to the pair's common type
// before anything is compared or ordered, so that both sides are ordered
// the way they are compared (a text key meeting a number is ordered as a
// number on both sides, not "10" before "9" on one of them).
//
// Order of tuples: column by column with the case-sensitive compare of
// typed values; a null is less than any value and equal to another null
// (an empty string is a null).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/tbl_value.h"
#include "platform/field_type.h"

namespace vl {

using TQTblKeyTuple = std::vector<TQTblValue>;
using TQTblKeyView = std::span<const TQTblValue>;

// The key tuples of many rows in one array, row after row: reading a side's
// keys allocates no tuple per row.
class TQTblKeyRows {
 public:
  explicit TQTblKeyRows(size_t width = 0) : width_(width) {}
  size_t Width() const { return width_; }
  size_t Count() const { return count_; }
  void Reserve(size_t rows) { values_.reserve(rows * width_); }
  // Appends a row of fresh values and returns it to be filled.
  std::span<TQTblValue> AddRow() {
    values_.resize(values_.size() + width_);
    ++count_;
    return Row(count_ - 1);
  }
  std::span<TQTblValue> Row(size_t row) { return {values_.data() + row * width_, width_}; }
  TQTblKeyView operator[](size_t row) const { return {values_.data() + row * width_, width_}; }
  void Clear() {
    values_.clear();
    count_ = 0;
  }

 private:
  size_t width_;
  size_t count_ = 0;
  std::vector<TQTblValue> values_;
};

// The errors a comparison raises, with the names of the paired columns.
struct TQTblKeyErrors {
  int32_t cast_error;  // no common type, or a value that does not convert
  int32_t compare_error;  // a common type without an order
  std::vector<std::string> left_names;
  std::vector<std::string> right_names;
};

// The common type of each column pair (GetCommonType of the left and the
// right type); cast_error with the two names when a pair has none.
std::vector<TFieldType> KeyCommonTypes(const std::vector<TFieldType>& left,
                                       const std::vector<TFieldType>& right,
                                       const TQTblKeyErrors& errors);

// Converts the value of key column k to its type (the pair's common type;
// an empty string becomes a null); a converted value owns its bytes, one
// already of the type is left as it is. A value that does not convert
// raises cast_error with the column pair's names.
void ConvertKeyValue(TQTblValue& value, TFieldType type, const TQTblKeyErrors& errors, size_t k);

// Converts every value of the tuples to its column's type, as
// ConvertKeyValue does.
void ConvertKeyTuples(std::vector<TQTblKeyTuple>& tuples, const std::vector<TFieldType>& types,
                      const TQTblKeyErrors& errors);
void ConvertKeyTuples(TQTblKeyRows& rows, const std::vector<TFieldType>& types,
                      const TQTblKeyErrors& errors);

// -1, 0 or 1 as a orders before, with or after b (nulls equal, first).
int CompareKeyTuples(TQTblKeyView a, TQTblKeyView b, const TQTblKeyErrors& errors);

// Whether any value of the tuple is null.
bool KeyTupleHasNull(TQTblKeyView tuple);

// The row numbers 0..n-1 ordered by their tuples; rows of equal tuples keep
// their order.
std::vector<int32_t> SortedKeyRows(const std::vector<TQTblKeyTuple>& tuples,
                                   const TQTblKeyErrors& errors);
std::vector<int32_t> SortedKeyRows(const TQTblKeyRows& rows, const TQTblKeyErrors& errors);

}  // namespace vl
