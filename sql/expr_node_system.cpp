#include "sql/expr_node_system.h"

#include "base/tbl_value.h"
#include "engine/database.h"
#include "engine/quor_table.h"
#include "engine/session.h"
#include "platform/exception.h"
#include "sql/expr_database.h"

namespace vl {

const TQTblValue& TQTblExprNodeSystem::Evaluate(TQuorExprDataset* dataset) {
  TQuorExprDataset::TDatabaseInfo info;
  if (!FindExpressionDatabase(Operator, dataset, info)) {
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
