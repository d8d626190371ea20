// TQTblExprNodeComparison: "=", "<>", ">", "<", ">=", "<=" (codes 1 to 6)
// between two operands, case-sensitive; a null operand gives a null Boolean.
#pragma once

#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeComparison : public TQTblExprNode {
 public:
  TQTblExprNodeComparison(uint8_t code, TQTblExprNodePtr left, TQTblExprNodePtr right)
      : TQTblExprNode(code, std::move(left), std::move(right)) {}
  TQTblExprNodeComparison(const TQTblExprNodeComparison&) = default;

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeComparison"; }
  // True for "=" between a field of left and a field of right, each
  // matching exactly once; QTblException 1054 / 1055 when the first / second
  // field matches more than once in the two together.
  bool IsEquiJoin(TQuorAO* left, TQuorAO* right) override;
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;
};

}  // namespace vl
