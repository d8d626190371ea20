// Where an expression that opens tables of its own (LASTAUTOINC, a
// sub-query) finds them: in the database of the first table the bound plan
// reads in place (the left-most one), else in the database of the dataset
// the expression is evaluated against.
//
// Thread use: none.
#pragma once

#include "sql/expr_dataset.h"

namespace vl {

class TQuorAO;
class TQuorDataset;

// False when neither the plan nor the dataset names a database.
bool FindExpressionDatabase(TQuorAO* plan, TQuorExprDataset* dataset,
                            TQuorExprDataset::TDatabaseInfo& info);

// A dataset's current record as an expression reads it, and the dataset's
// database for the expressions that open tables of their own (a sub-query
// or LASTAUTOINC in a dataset's filter or in an INSERT's VALUES list).
class TQuorDatasetRecord : public TQuorExprDataset {
 public:
  explicit TQuorDatasetRecord(TQuorDataset& dataset) : dataset_(dataset) {}
  void GetFieldValue(TQTblValue& value, int32_t field_no, bool copy) override;
  bool GetDatabaseInfo(TDatabaseInfo& info) const override;

 private:
  TQuorDataset& dataset_;
};

}  // namespace vl
