// TQuorAOTable: the plan operator of one table read in place. Its result
// table is the table itself (IsBaseTable, materialised from the start): one
// column per field in field order, hidden until a select list, a condition
// or an ORDER BY names it. WHERE and TOP become the table's SQL filter and
// TOP range when the plan executes (or are left to the query component).
//
// Ownership: owns its table component (ResultTable), opened by the
// constructor and closed when the operator is freed.
#pragma once

#include <span>
#include <string>

#include "sql/plan_operator.h"

namespace vl {

class TQuorAOTable : public TQuorAO {
 public:
  // Opens table_name: in database_name when given, else in the database
  // file database_file_name. in_memory: the session's in-memory database of
  // that name, else "MEMORY". Any failure to open raises QTblException 4.
  TQuorAOTable(const std::string& table_name, const std::string& password, bool in_memory,
               const std::string& session_name, const std::string& database_file_name,
               const std::string& database_name, const std::string& alias);

  // Every qualifier must name the table or its alias (QTblException 14).
  // Without a table.* item the table is projected in place on the items;
  // with one it shows every field. DISTINCT holds either way.
  void SetSelectList(std::span<TQTblSelectListItem> items, bool distinct) override;
};

}  // namespace vl
