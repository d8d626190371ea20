/*
 * Finds the database in which an expression opens its own tables, and lets a dataset stand in as
 * the record an expression reads. The bound plan is asked first and the dataset is only the
 * fallback.
 */
#include "sql/expr_database.h"

#include "engine/quor_dataset.h"
#include "engine/quor_table.h"
#include "sql/plan_single_table.h"

namespace vl {

bool FindExpressionDatabase(TQuorAO* plan, TQuorExprDataset* dataset,
                            TQuorExprDataset::TDatabaseInfo& info) {
  // Follows a single path without turning back: Right is taken only where there is no Left. A
  // table operator whose ResultTable is null is passed over.
  for (TQuorAO* op = plan; op != nullptr; op = op->Left ? op->Left.get() : op->Right.get()) {
    if (dynamic_cast<TQuorAOTable*>(op) != nullptr && op->ResultTable != nullptr) {
      const TQuorTable& table = *op->ResultTable;
      info.SessionName = table.SessionName();
      info.DatabaseName = table.DatabaseName();
      info.DatabaseFileName = table.DatabaseFileName();
      info.InMemory = table.InMemory();
      return true;
    }
  }
  return dataset != nullptr && dataset->GetDatabaseInfo(info);
}

void TQuorDatasetRecord::GetFieldValue(TQTblValue& value, int32_t field_no, bool copy) {
  dataset_.GetFieldValue(value, field_no, copy);
}

bool TQuorDatasetRecord::GetDatabaseInfo(TDatabaseInfo& info) const {
  info.SessionName = dataset_.SessionName();
  info.DatabaseName = dataset_.DatabaseName();
  info.DatabaseFileName = dataset_.DatabaseFileName();
  info.InMemory = dataset_.InMemory();
  return true;
}

}  // namespace vl
