/*
 * Converts a copy of the operand, so the child's value keeps its type.
 */
#include "sql/expr_node_cast.h"

#include "base/value_convert.h"

namespace vl {

const TQTblValue& TQTblExprNodeCast::Evaluate(TQuorExprDataset* dataset) {
  ValueCopy(Arg(0).Evaluate(dataset), Value);
  ConvertValue(Value, TargetType);
  return Value;
}

}  // namespace vl
