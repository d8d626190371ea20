// TQTblExprNodeArithmetic: the arithmetic and bitwise operators (sum, unary
// minus, "*", "/", MOD, "~", "&", "|", SHL, SHR, XOR) and the numeric
// functions (ABS, CEILING, FLOOR, MOD, POWER, RANDOM, ROUND, SIGN, TRUNCATE,
// HEX). The first operand is copied into Value and the typed-value operation
// is applied with the next one; its errors (division by zero, overflow,
// non-numeric operands) pass through unchanged.
#pragma once

#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeArithmetic : public TQTblExprNode {
 public:
  using TQTblExprNode::TQTblExprNode;
  TQTblExprNodeArithmetic(const TQTblExprNodeArithmetic&) = default;

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeArithmetic"; }
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;
  int32_t GetDataSize() override;
  TFieldType GetDataType() override;

 private:
  int32_t HexDataSize();
};

}  // namespace vl
