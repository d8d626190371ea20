// The frame of a table maintenance operation: the session lock, the table's
// database held under one DB flag for the operation's length, and the
// table's shared data manager looked at for the "Table is busy" check.
// Private to the table_maintenance*.cpp files.
#pragma once

#include <string>

#include "engine/data_manager.h"
#include "engine/database_manager.h"
#include "engine/quor_table.h"
#include "engine/session.h"
#include "platform/exception.h"

namespace vl {

class TTableWork {
 public:
  TTableWork(TQuorTable& table, int flag)
      : table_(table), lock_(table.GetSession()), flag_(flag) {
    table_.SetDBFlag(flag_, true);
    if (table_.DatabaseManager() == nullptr) {
      table_.SetDBFlag(flag_, false);
      throw Exception("TQuorDataset - the database of table \"" + table_.TableName() +
                      "\" is not available.");
    }
  }
  ~TTableWork() { table_.SetDBFlag(flag_, false); }
  TTableWork(const TTableWork&) = delete;
  TTableWork& operator=(const TTableWork&) = delete;

  TQuorDatabaseManager& Host() const { return *table_.DatabaseManager(); }

  // "TQuorDataSet.<operation> - Table is busy, table <name>" when another
  // dataset holds the table.
  static void RaiseIfBusy(TTableFileHost& host, const std::string& table, const char* operation) {
    TQuorDataManager* manager = tvGetDataManager(table, &host);
    const bool busy = manager->GetDatasetCount() > 0;
    if (!busy) tvFreeDataManager(manager);
    if (busy)
      throw Exception(std::string("TQuorDataSet.") + operation + " - Table is busy, table " + table);
  }

 private:
  TQuorTable& table_;
  TSessionLock lock_;
  int flag_;
};

}  // namespace vl
