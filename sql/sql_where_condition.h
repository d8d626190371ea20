// TQuorSQLWhereCondition: hands a parsed SQL condition to a dataset as its
// SQL WHERE filter (engine/where_condition.h). The condition's field
// references were bound to a single-table plan, whose column numbers are
// the table's field numbers, so the dataset answers them from the record
// under test.
//
// Ownership: the expression is borrowed from the plan that owns it and
// must outlive the condition's use.
// Thread use: none.
#pragma once

#include "engine/where_condition.h"

namespace vl {

class TQTblExpression;

class TQuorSQLWhereCondition : public TQuorWhereCondition {
 public:
  explicit TQuorSQLWhereCondition(TQTblExpression& expression) : expression_(expression) {}
  void Evaluate(TQuorDataset& dataset, TQTblValue& result) override;

 private:
  TQTblExpression& expression_;
};

}  // namespace vl
