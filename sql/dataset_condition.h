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
class TQuorAO;

class TQTblDatasetCondition : public TQuorWhereCondition {
 public:
  // table_operator: the single-table operator the condition belongs to;
  // only its own fields narrow through the indexes (never an outer
  // query's field that the condition compares).
  TQTblDatasetCondition(TQTblExpression& expression, const TQuorAO* table_operator)
      : expression_(expression), table_operator_(table_operator) {}
  void Evaluate(TQuorDataset& dataset, TQTblValue& result) override;
  // Through the dataset's indexes (sql/index_narrowing.h).
  bool CandidateRecords(TQuorDataset& dataset, std::vector<int32_t>& records,
                        int32_t& index_no, bool& tested) override;

 private:
  TQTblExpression& expression_;
  const TQuorAO* table_operator_;
};

}  // namespace vl
