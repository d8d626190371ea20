// TQTblExprNodeIsNullFunction: ISNULL (a) is a Boolean, whether a is null;
// ISNULL (a, b) is a, or b when a is null (then the result types of a and b
// must be equal: QTblException 68 otherwise).
#pragma once

#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeIsNullFunction : public TQTblExprNode {
 public:
  TQTblExprNodeIsNullFunction() : TQTblExprNode(ncIsNullFunction) {}
  TQTblExprNodeIsNullFunction(const TQTblExprNodeIsNullFunction&) = default;

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeIsNullFunction"; }
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;
  int32_t GetDataSize() override;
  TFieldType GetDataType() override;

  TFieldType FirstType = ftUnknown;  // taken once, when first needed
  TFieldType SecondType = ftUnknown;
};

}  // namespace vl
