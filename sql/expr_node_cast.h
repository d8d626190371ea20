// TQTblExprNodeCast: CAST (value AS type): the value converted to TargetType
// with the typed-value conversion, whose errors pass through.
#pragma once

#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeCast : public TQTblExprNode {
 public:
  TQTblExprNodeCast(TQTblExprNodePtr value, TFieldType target)
      : TQTblExprNode(ncCast, std::move(value)), TargetType(target) {}
  TQTblExprNodeCast(const TQTblExprNodeCast&) = default;

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeCast"; }
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;
  TFieldType GetDataType() override { return TargetType; }

  TFieldType TargetType;
};

}  // namespace vl
