// TQTblExprNodeBoolean: NOT, AND, OR, IN with a value list, BETWEEN, LIKE,
// IS NULL and their negations (codes 7 to 18), IS TRUE and IS FALSE (19,
// 20; their negations are NOT over them, since they are never null). The result is always of type
// Boolean; nulls follow three-valued logic as described at each operator in
// the implementation.
#pragma once

#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeBoolean : public TQTblExprNode {
 public:
  using TQTblExprNode::TQTblExprNode;
  TQTblExprNodeBoolean(const TQTblExprNodeBoolean&) = default;

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeBoolean"; }
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;
  TFieldType GetDataType() override { return ftBoolean; }

 private:
  void EvaluateNot(TQuorExprDataset* dataset);
  void EvaluateAnd(TQuorExprDataset* dataset);
  void EvaluateOr(TQuorExprDataset* dataset);
  void EvaluateIn(TQuorExprDataset* dataset);
  void EvaluateBetween(TQuorExprDataset* dataset);
  void EvaluateLike(TQuorExprDataset* dataset);
  // Value := NOT Value unless it is null.
  void NegateValue();
};

// True for an AND node (the one kind of node conditions are split at).
bool IsAndNode(const TQTblExprNode* node);

}  // namespace vl
