// TQTblExprNodeConst: a literal (number, string, TRUE, FALSE, NULL); it
// holds a copy of the literal's value and returns it.
#pragma once

#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeConst : public TQTblExprNode {
 public:
  // Takes the literal's value.
  explicit TQTblExprNodeConst(TQTblValue value);
  TQTblExprNodeConst(const TQTblExprNodeConst&) = default;

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeConst"; }
  bool IsResolvable(TQuorAO* op) override;
  void GetText(TQuorAO* op, std::string& text) override;
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;
  int32_t GetDataSize() override;
  TFieldType GetDataType() override;
  void Dump(int32_t level, std::string& text) override;
};

}  // namespace vl
