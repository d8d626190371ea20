#include "sql/expr_node_system.h"

#include "base/tbl_value.h"
#include "engine/database.h"
#include "engine/quor_table.h"
#include "engine/session.h"
#include "platform/exception.h"
#include "sql/expr_dataset.h"
#include "sql/plan_single_table.h"

namespace vl {

namespace {

// The database of the plan's first table read in place (the left-most one).
bool PlanDatabase(TQuorAO* tree, TQuorExprDataset::TDatabaseInfo& info) {
  for (TQuorAO* op = tree; op != nullptr; op = op->Left ? op->Left.get() : op->Right.get()) {
    if (dynamic_cast<TQuorAOTable*>(op) != nullptr && op->ResultTable != nullptr) {
      const TQuorTable& table = *op->ResultTable;
      info.SessionName = table.SessionName();
      info.DatabaseName = table.DatabaseName();
      info.DatabaseFileName = table.DatabaseFileName();
      info.InMemory = table.InMemory();
      return true;
    }
  }
  return false;
}

}  // namespace

const TQTblValue& TQTblExprNodeSystem::Evaluate(TQuorExprDataset* dataset) {
  TQuorExprDataset::TDatabaseInfo info;
  const bool found = Operator != nullptr ? PlanDatabase(Operator, info)
                                         : dataset != nullptr && dataset->GetDatabaseInfo(info);
  if (!found) {
    throw Exception("LASTAUTOINC(" + TableName + "): no database to read the table from");
  }
  // A table component of its own, opened for this one reading: the value
  // is the table's as it stands now, not as it was when the plan opened it.
  TQuorTable table;
  table.SetSessionName(info.SessionName);
  if (!info.DatabaseName.empty()) {
    table.SetDatabaseName(info.DatabaseName);
  } else if (!info.DatabaseFileName.empty()) {
    table.SetDatabaseFileName(info.DatabaseFileName);
  }
  table.SetTableName(TableName);
  table.SetPassword(Password);
  if (InMemory || info.InMemory) {
    table.SetInMemory(true);
    TQuorDatabase* database =
        table.GetSession().FindDatabase(info.DatabaseName, info.DatabaseFileName);
    if (InMemory && (database == nullptr || !database->DatabaseInMemory())) {
      table.SetDatabaseName("MEMORY");
    }
  }
  table.SetRepairMode(true);
  table.Open();
  const int32_t last = table.GetLastAutoInc();
  table.Close();
  ValueSetInteger(Value, last);
  return Value;
}

}  // namespace vl
