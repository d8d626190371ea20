/*
 * Runs one three-way compare for all six operators and maps its outcome to a Boolean. Separately,
 * it decides whether an equality links a column of one plan operator to a column of another.
 */
#include "sql/expr_node_comparison.h"

#include "base/tbl_exception.h"
#include "base/value_compare.h"
#include "platform/exception.h"
#include "sql/expr_node_field.h"
#include "sql/plan_operator.h"

namespace vl {

bool TQTblExprNodeComparison::IsEquiJoin(TQuorAO* left, TQuorAO* right) {
  if (NodeType != ncEqual || Children.size() != 2 || left == nullptr || right == nullptr) {
    return false;
  }
  // Only bare fields qualify; an operand wrapped in a CAST or arithmetic fails the cast and gives
  // false.
  auto* a = dynamic_cast<TQTblExprNodeField*>(Children[0].get());
  auto* b = dynamic_cast<TQTblExprNodeField*>(Children[1].get());
  if (a == nullptr || b == nullptr) return false;
  const int32_t a_left = left->FindColumns(a->FieldName, a->TableName, false, nullptr, true);
  const int32_t a_right = right->FindColumns(a->FieldName, a->TableName, false, nullptr, true);
  if (a_left + a_right > 1) throw QTblException::Fmt(1054, {a->FieldName});
  const int32_t b_left = left->FindColumns(b->FieldName, b->TableName, false, nullptr, true);
  const int32_t b_right = right->FindColumns(b->FieldName, b->TableName, false, nullptr, true);
  if (b_left + b_right > 1) throw QTblException::Fmt(1055, {b->FieldName});
  if (a_left + a_right != 1 || b_left + b_right != 1) return false;
  // Each field matched exactly once, so a_left and b_left are 0 or 1, and they differ only when
  // the fields lie on opposite sides. Both fields in left give 1 and 1, hence false.
  return a_left != b_left;
}

const TQTblValue& TQTblExprNodeComparison::Evaluate(TQuorExprDataset* dataset) {
  TQTblValue a(Arg(0).Evaluate(dataset));
  TQTblValue b(Arg(1).Evaluate(dataset));
  const uint8_t r = CompareValues(a, b, false, false);
  // Null outcomes must leave before the switch, where "<>" would otherwise turn them into True, as
  // they differ from kCompareEqual.
  if (r >= kCompareFirstNull) {
    ValueSetNull(Value, ftBoolean);
    return Value;
  }
  bool result = false;
  switch (NodeType) {
    case ncEqual: result = r == kCompareEqual; break;
    case ncNotEqual: result = r != kCompareEqual; break;
    case ncGreater: result = r == kCompareGreater; break;
    case ncLess: result = r == kCompareLess; break;
    case ncGreaterEqual: result = r == kCompareEqual || r == kCompareGreater; break;
    case ncLessEqual: result = r == kCompareEqual || r == kCompareLess; break;
    default: throw Exception("Unknown Operator");
  }
  ValueSetBoolean(Value, result);
  return Value;
}

}  // namespace vl
