#include "sql/quor_query.h"

#include "base/tbl_exception.h"
#include "engine/quor_table.h"
#include "engine/where_condition.h"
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
    const bool projected = !result_table_->ColumnNames().empty();
    SetSkipBindFields(projected);
    try {
      TQuorDataset::InternalOpen();
    } catch (...) {
      SetSkipBindFields(false);
      TQuorDataset::InternalClose();
      throw;
    }
    SetSkipBindFields(false);
    if (projected) {
      SelectColumns(result_table_->ColumnNames(), result_table_->ColumnAliases(), false);
    }
    EndVisibleUpdate(false);
  } catch (...) {
    EndVisibleUpdate(false);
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
  int32_t top_start = -1;
  int32_t top_count = -1;
  PlanTopRange(*plan, top_start, top_count);
  SetTopRange(top_start, top_count);
}

void TQuorQuery::InternalClose() {
  SetWhereExpression(nullptr);
  TQuorDataset::InternalClose();
  where_.reset();
  DropResult();
}

void TQuorQuery::DropResult() {
  // A temporary result is deleted through the table object that made it,
  // while that object still names the database it lives in.
  if (auto* table = dynamic_cast<TQuorTable*>(result_table_)) table->DeleteTemporaryTable();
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
