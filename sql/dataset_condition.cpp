#include "sql/dataset_condition.h"

#include "engine/quor_dataset.h"
#include "sql/expr_dataset.h"
#include "sql/expression.h"
#include "sql/index_narrowing.h"

namespace vl {

namespace {

// The record under test as the expression reads it.
class DatasetRecord : public TQuorExprDataset {
 public:
  explicit DatasetRecord(TQuorDataset& dataset) : dataset_(dataset) {}
  void GetFieldValue(TQTblValue& value, int32_t field_no, bool copy) override {
    dataset_.GetFieldValue(value, field_no, copy);
  }
  bool GetDatabaseInfo(TDatabaseInfo& info) const override {
    info.SessionName = dataset_.SessionName();
    info.DatabaseName = dataset_.DatabaseName();
    info.DatabaseFileName = dataset_.DatabaseFileName();
    info.InMemory = dataset_.InMemory();
    return true;
  }

 private:
  TQuorDataset& dataset_;
};

}  // namespace

void TQTblDatasetCondition::Evaluate(TQuorDataset& dataset, TQTblValue& result) {
  DatasetRecord record(dataset);
  expression_.Evaluate(&record, result);
}

bool TQTblDatasetCondition::CandidateRecords(TQuorDataset& dataset, std::vector<int32_t>& records,
                                             int32_t& index_no, bool& tested) {
  return IndexCandidates(expression_, table_operator_, dataset, records, index_no, tested);
}

}  // namespace vl
