// TQTblDatasetCondition: an SQL condition handed to a dataset as its WHERE
// filter. The dataset evaluates it once per candidate record (every record,
// unless an index narrows the condition); the condition's field
// references, bound to a single-table operator, carry that table's field
// numbers, so they read the record under test through the dataset.
//
// Ownership: borrows the expression, which must outlive the dataset's use
// of the condition (the operator owns both).
#pragma once

#include "engine/where_condition.h"

namespace vl {

class TQTblExpression;

class TQTblDatasetCondition : public TQuorWhereCondition {
 public:
  explicit TQTblDatasetCondition(TQTblExpression& expression) : expression_(expression) {}
  void Evaluate(TQuorDataset& dataset, TQTblValue& result) override;
  // Through the dataset's indexes (sql/index_narrowing.h).
  bool CandidateRecords(TQuorDataset& dataset, std::vector<int32_t>& records) override;

 private:
  TQTblExpression& expression_;
};

}  // namespace vl
