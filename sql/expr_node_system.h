// TQTblExprNodeSystem: LASTAUTOINC (table): the last auto-increment value of
// a table, read through a table component of the engine.
//
// Reading the table needs the table engine's table component, which the
// statement layer provides; until it is linked in, evaluation raises
// vl::Exception naming the function. Without a bound operator and without a
// dataset there is no database to read from at all, which raises too.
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
