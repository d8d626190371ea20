#include "sql/quor_query.h"

#include "base/tbl_exception.h"
#include "engine/where_condition.h"
#include "sql/plan_operator.h"
#include "sql/script_processor.h"
#include "sql/select_plan.h"

namespace vl {

TQuorQuery::TQuorQuery(TComponent* owner) : TQuorDataset(owner) {}

TQuorQuery::~TQuorQuery() {
  try {
    Close();
  } catch (...) {
    // A destructor reports nothing; closing frees what it can regardless.
  }
}

void TQuorQuery::SetSQL(std::string_view text) {
  if (text == sql_) return;
  Close();
  sql_ = text;
}

void TQuorQuery::ExecSQL() {
  // An open result belongs to the processor that the new script replaces.
  Close();
  SetDBFlag(2, true);
  struct Release {
    TQuorQuery& query;
    ~Release() { query.SetDBFlag(2, false); }
  } release{*this};
  TSQLScriptProcessor processor(sql_);
  processor.Execute(*this);
}

void TQuorQuery::InternalOpen() {
  if (processor_ != nullptr) return;
  processor_ = std::make_unique<TSQLScriptProcessor>(sql_);
  BeginVisibleUpdate();
  try {
    processor_->Execute(*this);
    result_table_ = processor_->GetResultDataset();
    if (result_table_ == nullptr) throw QTblException(1088);
    own_database_name_ = DatabaseName();
    own_database_file_name_ = DatabaseFileName();
    own_table_name_ = TableName();
    own_in_memory_ = InMemory();
    own_password_ = TablePassword();
    names_taken_ = true;
    SetDatabaseName(result_table_->DatabaseName());
    SetDatabaseFileName(result_table_->DatabaseFileName());
    SetTableName(result_table_->TableName());
    SetInMemory(result_table_->InMemory());
    SetPassword(result_table_->TablePassword());
    ApplyCursor();
    SetIndexName(result_table_->IndexName());
    SetDistinctFields(result_table_->DistinctFields());
    SetDBFlag(0, false);
    SetDBFlag(0, true);
    // A projected result shows its selected columns: the definitions are
    // made before opening, which then keeps them.
    if (!result_table_->ColumnNames().empty()) {
      SelectColumns(result_table_->ColumnNames(), result_table_->ColumnAliases(), false);
    }
    TQuorDataset::InternalOpen();
    EndVisibleUpdate(false);
  } catch (...) {
    EndVisibleUpdate(false);
    if (DataManager() != nullptr) CloseTable();
    SetWhereExpression(nullptr);
    where_.reset();
    DropResult();
    throw;
  }
}

void TQuorQuery::ApplyCursor() {
  TQuorAO* plan = processor_->GetCursor();
  where_ = MakeWhereCondition(*plan);
  SetWhereExpression(where_.get());
  SetTopRange(plan->PendingTopStart(), plan->PendingTopCount());
}

void TQuorQuery::InternalClose() {
  SetWhereExpression(nullptr);
  TQuorDataset::InternalClose();
  where_.reset();
  DropResult();
}

void TQuorQuery::DropResult() {
  // Freeing the statements frees the plan, which deletes a temporary
  // result through the table object that made it.
  result_table_ = nullptr;
  processor_.reset();
  RestoreOwnNames();
}

void TQuorQuery::RestoreOwnNames() {
  if (!names_taken_) return;
  names_taken_ = false;
  SetDatabaseName(own_database_name_);
  SetDatabaseFileName(own_database_file_name_);
  SetTableName(own_table_name_);
  SetInMemory(own_in_memory_);
  SetPassword(own_password_);
}

}  // namespace vl
