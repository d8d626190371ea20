// TQTblExprNodeStringFunction: concatenation (code 26) and the string
// functions UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POS and SUBSTRING.
//
// Positions and lengths count characters: code points of UTF-8 text, 16-bit
// units of wide text. A null argument takes part as an empty text, and an
// empty text result is null.
#pragma once

#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeStringFunction : public TQTblExprNode {
 public:
  using TQTblExprNode::TQTblExprNode;
  TQTblExprNodeStringFunction(const TQTblExprNodeStringFunction&) = default;

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeStringFunction"; }
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;
  int32_t GetDataSize() override;
  TFieldType GetDataType() override;
  void Dump(int32_t level, std::string& text) override;

 private:
  void EvaluateCase(int32_t error_code);
  void EvaluateTrim();
  void EvaluateLength();
  void EvaluatePos(TQuorExprDataset* dataset);
  void EvaluateSubstring(TQuorExprDataset* dataset);
};

}  // namespace vl
