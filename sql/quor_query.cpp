/*
 * Runs a SQL script and shows the result of its last statement as this dataset's own rows. Opening
 * parses the script with the current parameter values, executes it, and copies the result's names,
 * index, condition and projection onto the query before the base class opens the table. Closing
 * undoes this in an order that matters, because result_table_ points into what processor_ owns.
 * The data link closes and reopens an active query, which is how new master values reach the
 * parameters.
 */
#include "sql/quor_query.h"

#include "base/tbl_exception.h"
#include "engine/where_condition.h"
#include "sql/param_source.h"
#include "sql/plan_operator.h"
#include "sql/script_processor.h"
#include "sql/select_plan.h"

namespace vl {

namespace {

// The query's parameters as the lexer reads them.
class TQueryParamSource : public TParamSource {
 public:
  explicit TQueryParamSource(const TParams& params) : params_(params) {}

  // Fills one value member, picked by the type; a type not listed, such as an integer, travels as
  // text, so 42 becomes "42". A null parameter still counts as found, with just its type and null
  // flag set.
  bool FindParam(std::string_view name, TParamValue& value) const override {
    const TParam* param = params_.FindParam(name);
    if (param == nullptr) return false;
    value.DataType = param->DataType();
    value.IsNull = param->IsNull();
    if (value.IsNull) return true;
    switch (param->DataType()) {
      case ftFloat: case ftCurrency: case ftBCD:
        value.Number = param->AsFloat();
        break;
      case ftDate: case ftTime: case ftDateTime:
        value.Number = param->AsDateTime();
        break;
      case ftWideString:
        value.WideText = param->AsWideString();
        break;
      case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
        value.Bytes = param->AsBlob();
        break;
      default:
        value.Text = param->AsString();
        break;
    }
    return true;
  }

 private:
  const TParams& params_;
};

}  // namespace

TQuorQuery::TQuorQuery(TComponent* owner) : TQuorDataset(owner) {}

// Close has to run here: once the base destructor runs, calls no longer reach this class's
// InternalClose and its members are gone.
TQuorQuery::~TQuorQuery() {
  try {
    Close();
    data_link_.SetDataSource(nullptr);
  } catch (...) {
    // A destructor reports nothing; closing frees what it can regardless.
  }
}

void TQuorQuery::SetDataSource(TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source)) throw QTblException(1056);
  data_link_.SetDataSource(source);
}

void TQuorQuery::SetParamsFromMaster() {
  TDataSet* master = data_link_.DataSet();
  if (master == nullptr) return;
  for (int i = 0; i < params_->Count(); ++i) {
    TParam& param = (*params_)[i];
    if (param.Bound()) continue;
    param.AssignField(master->FieldByName(param.Name()));
    // A parameter left bound would be skipped by the test above at the next open, and would keep
    // the value of the first master record.
    param.SetBound(false);
  }
}

void TQuorQuery::GetDetailLinkFields(std::vector<TField*>& master_fields,
                                     std::vector<TField*>& detail_fields) {
  master_fields.clear();
  detail_fields.clear();
  TDataSet* master = data_link_.DataSet();
  if (master == nullptr) return;
  for (int i = 0; i < params_->Count(); ++i) {
    const std::string& name = (*params_)[i].Name();
    TField* master_field = master->FindField(name);
    // Unlike SetParamsFromMaster, a parameter without a master field is passed over here without
    // an error.
    if (master_field == nullptr) continue;
    master_fields.push_back(master_field);
    if (TField* own = FindField(name)) detail_fields.push_back(own);
  }
}

void TQuorQuery::RefreshParams() {
  DisableControls();
  // Turns the controls back on even when Close or Open throws.
  struct Enable {
    TQuorQuery& query;
    ~Enable() { query.EnableControls(); }
  } enable{*this};
  TDataSet* master = data_link_.DataSet();
  // In dsSetKey the master's fields hold a search key being entered, not a record, so the present
  // rows stay.
  if (master != nullptr && master->Active() && master->State() != dsSetKey) {
    Close();
    Open();
  }
}

void TQuorQuery::TQueryDataLink::ActiveChanged() {
  if (query_.Active()) query_.RefreshParams();
}

void TQuorQuery::TQueryDataLink::CheckBrowseMode() {
  if (query_.Active()) query_.CheckBrowseMode();
}

// A null field means the whole record changed; an edit of a single field does not rerun the query.
void TQuorQuery::TQueryDataLink::RecordChanged(TField* field) {
  if (field == nullptr && query_.Active()) query_.RefreshParams();
}

void TQuorQuery::SetSQL(std::string_view text) {
  if (text == sql_) return;
  Close();
  sql_ = text;
  if (!param_check_) return;
  auto params = std::make_unique<TParams>();
  params->ParseSQL(sql_, true);
  // Values are taken over by name while the old list still exists. Going from "a = :x AND b = :y"
  // to "a = :x" keeps x's value and drops y.
  params->AssignValues(*params_);
  params_ = std::move(params);
}

void TQuorQuery::ExecSQL() {
  // An open result belongs to the processor that the new script replaces.
  Close();
  {
    // The block ends before Open below, so flag 2 is cleared and the local processor freed by
    // then.
    SetDBFlag(2, true);
    struct Release {
      TQuorQuery& query;
      ~Release() { query.SetDBFlag(2, false); }
    } release{*this};
    if (DataSource() != nullptr) SetParamsFromMaster();
    const TQueryParamSource params(*params_);
    TSQLScriptProcessor processor(sql_, &params);
    // When the script ends in a query, nothing has been executed yet. "INSERT ...; SELECT ..."
    // therefore inserts once, inside Open.
    if (!processor.LastIsQuery()) {
      processor.Execute(*this);
      return;
    }
  }
  // A script that ends in a query runs as opening it would, and so fails as
  // that would: a plan on one table leaves its WHERE to the reader, and only
  // building the rows shows a condition that cannot be evaluated (a scalar
  // sub-query without one row). Nothing stays open.
  Open();
  Close();
}

void TQuorQuery::InternalOpen() {
  if (processor_ != nullptr) return;
  if (DataSource() != nullptr) SetParamsFromMaster();
  const TQueryParamSource params(*params_);
  // Parsing stays outside the try: a syntax error leaves processor_ null, with no visible update
  // begun and nothing to undo.
  processor_ = std::make_unique<TSQLScriptProcessor>(sql_, &params);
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
    // Set after all five values are saved, so a failure before this point makes RestoreOwnNames
    // leave the query's names alone.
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
    // The condition is detached before it is freed, because the dataset was given a raw pointer to
    // it.
    SetWhereExpression(nullptr);
    where_.reset();
    DropResult();
    throw;
  }
}

// Needs an executed processor. The plan's pending condition and TOP range become the query's own,
// with where_ owning the condition.
void TQuorQuery::ApplyCursor() {
  TQuorAO* plan = processor_->GetCursor();
  where_ = MakeWhereCondition(*plan);
  SetWhereExpression(where_.get());
  SetTopRange(plan->PendingTopStart(), plan->PendingTopCount());
}

// The base class closes while the result table still exists; only then may the condition and the
// plan be freed.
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
  // Without this test, names set on a closed query could be overwritten by those saved at an
  // earlier open.
  if (!names_taken_) return;
  names_taken_ = false;
  SetDatabaseName(own_database_name_);
  SetDatabaseFileName(own_database_file_name_);
  SetTableName(own_table_name_);
  SetInMemory(own_in_memory_);
  SetPassword(own_password_);
}

}  // namespace vl
