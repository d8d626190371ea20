// TQuorQuery: the dataset that runs SQL. Its SQL text (a script of one or
// more statements) goes to the script processor, which parses and runs
// every statement; when the last statement produces rows the query opens
// itself on that statement's result table, taking over the result's
// index, DISTINCT fields, WHERE condition, TOP range and column projection.
// ExecSQL runs a script without opening.
//
// While open the query's DatabaseName, DatabaseFileName, TableName and
// InMemory name the result table; closing puts its own back, deletes a
// temporary result table through the table object that made it, and frees
// the processor with the statements.
//
// Parameters: with ParamCheck set (the default) every change of the SQL
// text makes a new parameter list from the ":name"s of the text, keeping
// the values of parameters whose names it still holds; the lexer reads the
// values when the script is parsed.
//
// Master data source: with a DataSource set, every parameter that was not
// given a value of its own takes the value and type of the master's field
// of the same name each time the query opens or runs (a parameter without
// such a field raises the platform's field-not-found error), and the open
// query reopens whenever the master moves to another record. A source that
// leads back to the query raises 1056.
//
// Ownership: owns the script processor of an open query.
// Thread use: the caller's thread; the dataset takes the session lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "engine/quor_dataset.h"
#include "platform/data_link.h"
#include "platform/params.h"

namespace vl {

class TDataSource;
class TField;
class TQuorTable;
class TQuorWhereCondition;
class TSQLScriptProcessor;

class TQuorQuery : public TQuorDataset {
 public:
  explicit TQuorQuery(TComponent* owner = nullptr);
  ~TQuorQuery() override;

  const std::string& SQL() const { return sql_; }
  // A different text closes the query.
  void SetSQL(std::string_view text);

  // Whether a change of the SQL text remakes the parameter list.
  bool ParamCheck() const { return param_check_; }
  void SetParamCheck(bool value) { param_check_ = value; }
  TParams& Params() { return *params_; }
  // The parameter of that name (EDatabaseError when there is none).
  TParam& ParamByName(std::string_view name) { return params_->ParamByName(name); }

  // The master whose current record gives the parameters their values.
  TDataSource* DataSource() const { return data_link_.DataSource(); }
  void SetDataSource(TDataSource* source);
  TDataSource* GetDataSource() const override { return data_link_.DataSource(); }
  // Every parameter without a value of its own takes the master's field of
  // the same name (and stays without one, so it follows the master).
  void SetParamsFromMaster();
  // The master's fields named by parameters, and the query's fields of the
  // same names where it has them; both lists are cleared first.
  void GetDetailLinkFields(std::vector<TField*>& master_fields,
                           std::vector<TField*>& detail_fields);

  // Read when the last SELECT runs: the query stays writable only when set
  // and the result is one table's records as they are.
  bool RequestLive() const { return request_live_; }
  void SetRequestLive(bool value) { request_live_ = value; }

  // Rows changed by the last data-changing statement; -1 until one ran.
  int32_t RowsAffected() const { return rows_affected_; }
  void SetRowsAffected(int32_t count) { rows_affected_ = count; }

  // Runs the script without opening a cursor; an open query is closed
  // first.
  void ExecSQL();

  // The result table of the open query (owned by its statement); null while
  // closed.
  TQuorDataset* ResultTable() const { return result_table_; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;

 private:
  // Takes over what the last statement's plan decided about the rows.
  void ApplyCursor();
  // Deletes a temporary result, frees the statements and puts the query's
  // own names back.
  void DropResult();
  // Puts the query's own database names back after its result was shown.
  void RestoreOwnNames();

  // The link to the master: reopens the query when the master moves.
  class TQueryDataLink : public TDetailDataLink {
   public:
    explicit TQueryDataLink(TQuorQuery& query) : query_(query) {}
    TDataSet* DetailDataSet() const override { return &query_; }

   protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void RecordChanged(TField* field) override;

   private:
    TQuorQuery& query_;
  };
  // Closes and opens the query again when the master is active and not
  // entering a key.
  void RefreshParams();

  std::string sql_;
  TQueryDataLink data_link_{*this};
  bool param_check_ = true;
  std::unique_ptr<TParams> params_ = std::make_unique<TParams>();
  bool request_live_ = false;
  int32_t rows_affected_ = -1;
  std::unique_ptr<TSQLScriptProcessor> processor_;
  TQuorDataset* result_table_ = nullptr;
  std::unique_ptr<TQuorWhereCondition> where_;
  bool names_taken_ = false;
  std::string own_database_name_;
  std::string own_database_file_name_;
  std::string own_table_name_;
  std::string own_password_;
  bool own_in_memory_ = false;
};

}  // namespace vl
