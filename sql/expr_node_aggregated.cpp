/*
 * Folds the rows of a group into a running total, one non-null argument value at a time, and turns
 * that total into the result on demand. SUM, MIN and MAX build their result directly in Value,
 * while AVG and the counts keep theirs in Sum and RowCount until Evaluate derives Value from them.
 * Under DISTINCT, sums and counts first look the value up in seen_, and a repeat leaves the totals
 * as they are.
 */
#include "sql/expr_node_aggregated.h"

#include <string>
#include <utility>

#include "base/tbl_exception.h"
#include "base/value_arithmetic.h"
#include "base/value_compare.h"
#include "base/value_convert.h"
#include "base/value_types.h"
#include "platform/exception.h"

namespace vl {

TQTblExprNodeAggregated::TQTblExprNodeAggregated(uint8_t code, TQTblExprNodePtr argument,
                                                 bool distinct)
    : TQTblExprNode(code, std::move(argument)), Distinct(distinct) {}

void TQTblExprNodeAggregated::StartAggregate() {
  RowCount = 0;
  ValueClear(Value);
  ValueClear(Sum);
  // A group with no non-null row leaves this null in place, so the result still carries the type
  // GetDataType reports.
  if (NodeType == ncAggSum) ValueSetNull(Value, GetDataType());
  seen_.clear();
  // SeenBefore reads Children[0] without a check, so DISTINCT with no argument has to be stopped
  // here.
  if (Distinct && Children.empty()) throw QTblException(76);
}

bool TQTblExprNodeAggregated::SeenBefore(const TQTblValue& value) {
  TQTblValue key(value);
  const TFieldType type = Children[0]->GetDataType();
  // Brings every key to the argument's declared type, so that the list is sorted and searched by
  // one ordering.
  if (type != ftUnknown && key.FieldType() != type) ConvertValue(key, type);
  // Binary search: entries below low are less than the key, those from high on are not. With 2, 5,
  // 9 and key 7, low moves to 2, then high to 2, and 7 goes in at index 2, which keeps the list
  // sorted.
  size_t low = 0;
  size_t high = seen_.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    TQTblValue a(seen_[middle]);
    TQTblValue b(key);
    const uint8_t r = CompareValues(a, b, false, false);
    if (r == kCompareEqual) return true;
    if (r == kCompareLess) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  seen_.insert(seen_.begin() + static_cast<std::ptrdiff_t>(low), std::move(key));
  return false;
}

void TQTblExprNodeAggregated::AddToTotal(TQTblValue& total, const TQTblValue& value,
                                         const char* name) {
  // The type check precedes the DISTINCT lookup, so a non-numeric value raises the error and never
  // enters seen_.
  if (!IsNumericType(value.FieldType())) {
    throw QTblException::Fmt(2109, {std::string(name)});
  }
  if (Distinct && SeenBefore(value)) return;
  // Narrower integers are widened before the addition; Evaluate also relies on a Largeint Sum to
  // choose integer division for AVG.
  if (IsIntegerType(value.FieldType()) && value.FieldType() != ftLargeint) {
    TQTblValue wide(value);
    ConvertValue(wide, ftLargeint);
    ValueAdd(total, wide, true);
  } else {
    ValueAdd(total, value, true);
  }
}

void TQTblExprNodeAggregated::Accumulate() {
  if (NodeType == ncAggCountAll) {
    ++RowCount;
    return;
  }
  const TQTblValue& value = Arg(0).Evaluate(nullptr);
  switch (NodeType) {
    case ncAggSum:
      if (!value.IsNull()) AddToTotal(Value, value, "sum");
      break;
    case ncAggAvg:
      if (!value.IsNull()) {
        // AddToTotal doesn't report a skipped repeat, so growth of seen_ shows whether the value
        // was added. For 4, 4, 6 the size goes 1, 1, 2: RowCount ends at 2, Sum at 10, the average
        // at 5.
        const int32_t before = Distinct ? static_cast<int32_t>(seen_.size()) : 0;
        AddToTotal(Sum, value, "avg");
        if (!Distinct || static_cast<int32_t>(seen_.size()) != before) ++RowCount;
      }
      break;
    case ncAggMin:
    case ncAggMax: {
      if (value.IsNull()) break;
      // The first non-null value becomes the starting extreme. DISTINCT is not consulted, since
      // repeats cannot change a minimum or maximum.
      if (Value.IsNull()) {
        ValueCopy(value, Value);
        break;
      }
      TQTblValue a(value);
      TQTblValue b(Value);
      const uint8_t r = CompareValues(a, b, false, false);
      if ((NodeType == ncAggMin && r == kCompareLess) ||
          (NodeType == ncAggMax && r == kCompareGreater)) {
        ValueCopy(value, Value);
      }
      break;
    }
    case ncAggCount:
      if (value.IsNull()) break;
      if (Distinct && SeenBefore(value)) break;
      ++RowCount;
      break;
    default: throw Exception("Unknown Operator");
  }
}

const TQTblValue& TQTblExprNodeAggregated::Evaluate(TQuorExprDataset*) {
  switch (NodeType) {
    case ncAggCount:
    case ncAggCountAll: ValueSetInteger(Value, RowCount); break;
    case ncAggAvg: {
      if (Sum.IsNull() || RowCount == 0) {
        ValueSetNull(Value, GetDataType());
      } else if (Sum.FieldType() == ftLargeint) {
        // Integers: the truncated quotient, in the argument's type (an
        // average lies between the smallest and the largest value, so it
        // fits).
        const TFieldType type = GetDataType();
        // Division truncates toward zero: a Sum of -7 over 2 rows gives -3.
        ValueSetLargeInt(Value, ValueGetLargeInt(Sum) / RowCount);
        if (IsIntegerType(type) && type != ftLargeint) ConvertValue(Value, type);
      } else {
        // Divides a copy, because Sum must survive for further Evaluate or Accumulate calls.
        ValueCopy(Sum, Value);
        TQTblValue count;
        ValueSetInteger(count, RowCount);
        ValueDivide(Value, count);
      }
      break;
    }
    case ncAggSum:
    case ncAggMin:
    case ncAggMax: break;
    default: throw Exception("Unknown Operator");
  }
  return Value;
}

TFieldType TQTblExprNodeAggregated::GetDataType() {
  switch (NodeType) {
    case ncAggCount:
    case ncAggCountAll: return ftInteger;
    default: break;
  }
  if (Children.empty()) return ftUnknown;
  const TFieldType argument = Children[0]->GetDataType();
  // A non-numeric argument is also reported as Largeint here; it is rejected only when AddToTotal
  // meets a value of it.
  if (NodeType == ncAggSum) {
    if (argument == ftFloat || argument == ftCurrency) return argument;
    return ftLargeint;
  }
  return argument;
}

void TQTblExprNodeAggregated::Dump(int32_t level, std::string& text) {
  DumpHeader(level, text, "  <group function>");
  DumpChildren(level, text);
}

}  // namespace vl
