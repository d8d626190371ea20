// TQTblExprNodeSystem: LASTAUTOINC (table): the last auto-increment value of
// a table, read through a table component of the engine made for each
// evaluation (in repair mode, closed again before the value is returned).
//
// The table is looked for in the database of the plan's first table read
// in place when the node is bound to an operator, else in the database of
// the dataset it is evaluated against; with neither there is no database
// to read from, which raises vl::Exception naming the function. A missing
// table or a wrong password raises the table component's own error.
#pragma once

#include <string>

#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeSystem : public TQTblExprNode {
 public:
  TQTblExprNodeSystem() = default;
  TQTblExprNodeSystem(const TQTblExprNodeSystem&) = default;

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeSystem"; }
  void Bind(TQuorAO* op) override { Operator = op; }
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;
  TFieldType GetDataType() override { return ftInteger; }

  std::string TableName;
  std::string Password;
  bool InMemory = false;
  TQuorAO* Operator = nullptr;  // not owned
};

}  // namespace vl
