// TQTblExprNodeAggregated: SUM, AVG, MIN, MAX, COUNT (codes 35 to 39), with
// or without DISTINCT, and COUNT(*) (40). The argument is the only child,
// none for COUNT(*).
//
// Protocol, driven by the grouping operator for every group:
// StartAggregate, then Accumulate once per row of the group, then Evaluate
// (any number of times: evaluation resets nothing). The argument is
// evaluated with no dataset, so its fields read the current row of the
// operator they are bound to. Non-aggregate nodes pass StartAggregate and
// Accumulate on to their children; an aggregate does not pass them on to its
// argument.
//
// Running totals: Value holds the running SUM, MIN or MAX; Sum the running
// sum of AVG; RowCount the rows counted (COUNT, COUNT(*)) or summed (AVG).
// Integer arguments are summed in 64 bits (SUM's result type is Largeint),
// so a group's total does not wrap at the argument's width.
//
// DISTINCT: the values already counted in the current group are kept in a
// sorted list of the argument's result type, searched with the
// case-sensitive compare of typed values; a new group starts it empty.
#pragma once

#include <cstdint>
#include <vector>

#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeAggregated : public TQTblExprNode {
 public:
  TQTblExprNodeAggregated(uint8_t code, TQTblExprNodePtr argument, bool distinct);
  TQTblExprNodeAggregated(const TQTblExprNodeAggregated&) = default;

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeAggregated"; }
  // The running totals as they stand (COUNT 0, the others null right after
  // StartAggregate).
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;
  // QTblException 76 for DISTINCT without an argument.
  void StartAggregate() override;
  // QTblException 2109 for a SUM or AVG argument that is not numeric.
  void Accumulate() override;
  TFieldType GetDataType() override;
  bool IsAggregate() override { return true; }
  void Dump(int32_t level, std::string& text) override;

  int32_t RowCount = 0;
  bool Distinct = false;
  TQTblValue Sum;

 private:
  // True when value was counted before in this group; else records it.
  bool SeenBefore(const TQTblValue& value);
  void AddToTotal(TQTblValue& total, const TQTblValue& value, const char* name);

  std::vector<TQTblValue> seen_;  // sorted; DISTINCT only
};

}  // namespace vl
