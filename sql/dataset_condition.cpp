/*
 * Answers the dataset's filter calls, either by evaluating the SQL expression for one record or by
 * asking the index narrowing for candidates.
 */
#include "sql/dataset_condition.h"

#include "engine/quor_dataset.h"
#include "sql/expr_database.h"
#include "sql/expression.h"
#include "sql/index_narrowing.h"

namespace vl {

void TQTblDatasetCondition::Evaluate(TQuorDataset& dataset, TQTblValue& result) {
  // Lives only for this call.
  TQuorDatasetRecord record(dataset);
  expression_.Evaluate(&record, result);
}

bool TQTblDatasetCondition::CandidateRecords(TQuorDataset& dataset, std::vector<int32_t>& records,
                                             int32_t& index_no, bool& tested) {
  return IndexCandidates(expression_, table_operator_, dataset, records, index_no, tested);
}

}  // namespace vl
