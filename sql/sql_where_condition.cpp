/*
 * Evaluates an SQL expression against a dataset's record by wrapping the dataset in an adapter
 * that passes field reads straight through.
 */
#include "sql/sql_where_condition.h"

#include "engine/quor_dataset.h"
#include "sql/expr_dataset.h"
#include "sql/expression.h"

namespace vl {

namespace {

class TDatasetRecord : public TQuorExprDataset {
 public:
  explicit TDatasetRecord(TQuorDataset& dataset) : dataset_(dataset) {}
  void GetFieldValue(TQTblValue& value, int32_t field_no, bool copy) override {
    dataset_.GetFieldValue(value, field_no, copy);
  }

 private:
  TQuorDataset& dataset_;
};

}  // namespace

void TQuorSQLWhereCondition::Evaluate(TQuorDataset& dataset, TQTblValue& result) {
  // The adapter only borrows the dataset and lasts for this one call.
  TDatasetRecord record(dataset);
  TQTblValue value;
  expression_.Evaluate(&record, value);
  ValueCopy(value, result);
}

}  // namespace vl
