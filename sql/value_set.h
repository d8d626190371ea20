// TQTblValueSet: the values of one column held sorted, for testing whether
// a value is among them in O(log m), as "x IN (SELECT ...)" does once per
// outer row.
//
// Membership is CompareValues equality (base/value_compare.h), case-
// sensitive, in the comparison type of the set's values and the probe: the
// same answer a compare of the probe with each value in turn would give,
// exact for floats and date-times (no detour through text). A null probe is
// never found and null values are never members, as with a key search;
// nor are floats and date-times that are not a number, which have no place
// in an order.
//
// The set is sorted lazily, at the first Contains after an Add, in the
// comparison type of that probe; a probe of another comparison type sorts
// a copy in that type, kept beside the first, so that each type costs one
// sort.
// Conversions of the values to the probe's comparison type raise as
// ConvertValue does (a text that is no number met by a number).
//
// Thread use: one thread; Contains changes the sorted copy.
#pragma once

#include <cstddef>
#include <vector>

#include "base/tbl_value.h"

namespace vl {

class TQTblValueSet {
 public:
  // Adds a copy of the value; a null value is left out.
  void Add(const TQTblValue& value);
  // True when a value of the set equals `probe`; false for a null probe.
  bool Contains(const TQTblValue& probe);
  // The number of values added (nulls left out).
  size_t Size() const { return values_.size(); }
  void Clear();

 private:
  // The values converted to one comparison type (those that convert to
  // null or to no number left out), ascending.
  struct Sorted {
    TFieldType type;
    std::vector<TQTblValue> values;
  };

  const Sorted& SortedIn(TFieldType type);

  std::vector<TQTblValue> values_;      // as added, not null
  TFieldType values_type_ = ftUnknown;  // common type of values_
  std::vector<Sorted> sorted_;          // one per comparison type probed
};

}  // namespace vl
