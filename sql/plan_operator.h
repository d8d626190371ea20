// TQuorAO: the base of the SQL engine's plan operators. A SELECT runs as a
// tree of operators; every operator has a list of output columns, one
// current row, the cursor operations First, Next and Eof over its rows, and
// a result table (ResultTable): either the operator's source (a table read
// in place, IsBaseTable) or a table filled with the operator's rows by
// Materialize (a temporary in-memory table, or the SELECT INTO target).
//
// Calling order for a plan: build the tree bottom-up (inputs first; each
// operator takes ownership of its inputs); then on the root, as needed,
// SetWhereExpression, SetSelectList, SetOrderBy, SetTopRange and SetTarget;
// Execute(for_query); then read the rows with First, Eof, Next and
// GetColumnValue, or read ResultTable. Freeing the root frees the tree.
//
// What Execute leaves behind (the contract readers rely on):
//   - A materialised operator's ResultTable shows exactly the operator's
//     final rows: WHERE, DISTINCT (the table's distinct field list), ORDER
//     BY (the table's IndexName) and TOP are all applied once, in that order.
//     A reader that opens a dataset of its own on the same table takes over
//     ResultTable's IndexName, the DISTINCT list (DistinctFields) and the
//     TOP range PendingTopStart / PendingTopCount (-1 when the stored rows
//     are already cut to the range).
//   - A base table executed with for_query leaves WHERE and TOP to the
//     reader (WhereExpression, TopStart, TopCount); executed without it,
//     ResultTable carries them as its SQL filter and TOP range.
//   - With a SELECT INTO target (SetTarget), ResultTable is the target table
//     afterwards, holding the final rows in their final order. A target that
//     exists already is refused (QTblException 2117), never replaced.
//   - Every value written into a result field is converted to the field's
//     type first; a value that cannot be converted raises the conversion's
//     error instead of storing foreign bytes.
//
// Lifetime of results: a temporary result table is deleted when the
// operator that made it is freed (or, for an input, as soon as the operator
// above has materialised its rows). A dataset that shows the result must be
// closed before the plan is freed. A SELECT INTO target stays.
//
// Ownership: an operator owns its Left and Right inputs, its
// WhereExpression, the expressions of its computed columns and ResultTable.
// Expression nodes bound to an operator keep a plain pointer to it.
//
// Thread use: none; one statement at a time.
//
// Invariants:
//   1. Column numbers run 0..ColumnCount()-1 and never change after
//      construction, except that SetSelectList appends computed columns.
//   2. A column reads its value from Table (a dataset), through Operator (an
//      input operator), or is computed by Expression.
//   3. After Materialize, Left and Right are gone and no column reads
//      through an operator: each column reads ResultTable, or is a dead link
//      that raises QTblException 15 when read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/int_array.h"
#include "base/tbl_value.h"
#include "platform/field_type.h"

namespace vl {

class TQTblExpression;
class TQTblDatasetCondition;
class TQuorAO;
class TQuorTable;

// A select-list item or a field reference.
struct TQTblSelectListItem {
  TQTblSelectListItem();
  ~TQTblSelectListItem();
  TQTblSelectListItem(TQTblSelectListItem&&) noexcept;
  TQTblSelectListItem& operator=(TQTblSelectListItem&&) noexcept;

  std::string TableName;  // qualifier before the dot; empty when none
  bool AllFields = false;  // table.*
  std::string FieldName;  // "*" for table.*
  bool IsExpression = false;  // a computed item, not a plain field
  std::unique_ptr<TQTblExpression> Expression;  // set only when IsExpression
  std::string Alias;  // empty when none
};

// A list of field references: join keys, GROUP BY and CORRESPONDING BY
// lists.
struct TQTblFields {
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  void Add(TQTblSelectListItem item) { Items.push_back(std::move(item)); }

  std::vector<TQTblSelectListItem> Items;
};

// One output column of an operator.
struct TQTblFieldLink {
  TQTblFieldLink();
  ~TQTblFieldLink();
  TQTblFieldLink(TQTblFieldLink&&) noexcept;
  TQTblFieldLink& operator=(TQTblFieldLink&&) noexcept;

  std::string Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;  // strings: characters
  std::string Alias;  // display name
  TQuorAO* Operator = nullptr;  // input the value is read from; not owned
  TQuorTable* Table = nullptr;  // dataset the value is read from; not owned
  int32_t FieldIndex = 0;  // column number in Operator, or field number in Table
  bool Hidden = false;  // not part of the operator's result
  bool IsExpression = false;
  bool IsAggregate = false;
  std::unique_ptr<TQTblExpression> Expression;  // IsExpression only
};

class TQuorAO {
 public:
  // The common initialisation of every operator: no WHERE, no TOP, no
  // columns, a new unopened result table, the inputs given (ownership
  // passes to the operator).
  TQuorAO(std::unique_ptr<TQuorAO> left, std::unique_ptr<TQuorAO> right, std::string alias,
          std::string table_name);
  // Deletes a temporary result table this operator made.
  virtual ~TQuorAO();
  TQuorAO(const TQuorAO&) = delete;
  TQuorAO& operator=(const TQuorAO&) = delete;

  // Cursor over the operator's rows: the result table's when Materialized,
  // else the operator's own (DoFirst ...).
  void First();
  void Next();
  bool Eof();
  int32_t RecordCount();

  // Gives every column a unique name (ignoring case): a repeated name is
  // extended by "_1", then by further digits (A, A_1, A_12, A_123).
  virtual void MakeColumnNames();
  // Fills the result table with the operator's rows (nothing when
  // Materialized). Then frees the inputs.
  virtual void Materialize();
  // Executes the inputs, then this operator: afterwards the result is as
  // the header describes. for_query: the query component reads the result.
  virtual void Execute(bool for_query);
  // Takes ownership of the conditions evaluated on this operator's rows.
  // Conditions given while the operator already holds some are joined to
  // them with AND: a plan pushes its conditions more than once, and none of
  // them may be lost.
  virtual void SetWhereExpression(std::unique_ptr<TQTblExpression> expression);
  // TOP count rows starting with row start (1-based); -1: none.
  void SetTopRange(int32_t start, int32_t count);
  // Builds SelectedColumns from the select list (empty: every column).
  // Computed items become new columns owning the items' expressions (moved
  // out of items). QTblException 33 for a field item without a match.
  virtual void SetSelectList(std::span<TQTblSelectListItem> items, bool distinct);
  // Counts the columns matching field_name ("*": all of the qualifier's) and
  // table_name (when not empty), and appends their numbers to found when it
  // is not null. With unhide set and keep_hidden clear, the matched columns
  // are made visible.
  virtual int32_t FindColumns(std::string_view field_name, std::string_view table_name,
                              bool unhide, TtvIntArray* found, bool keep_hidden);
  // The column's name; with source set the name in the operator or table
  // the column comes from. QTblException 11 for a column out of range.
  virtual void GetColumnName(int32_t column, bool source, std::string& name);
  // The column's value in the current row (the data copied when copy is set,
  // else possibly borrowed from a record buffer). QTblException 41 for a
  // column out of range, 15 for a dead link, 16 for a hidden column read
  // without include_hidden.
  virtual void GetColumnValue(TQTblValue& value, int32_t column, bool include_hidden, bool copy);
  // Orders the result table by OrderFields: the matching index, else a
  // temporary one. QTblException 17 without a result table.
  virtual void ApplyOrderBy();
  // The ORDER BY column names, ";"-joined; the descending and
  // case-insensitive ones.
  void SetOrderBy(std::string fields, std::string desc_fields, std::string case_ins_fields);
  // Materialise into this table rather than a temporary one.
  void SetTarget(bool in_memory, std::string table_name, std::string database_file_name);

  // True for the left, right and full outer joins: conditions are not pushed
  // below them.
  virtual bool IsOuterJoin() const { return false; }

  // The column's Size and DataType; QTblException 42 (size) or 45 (type) for
  // a column number out of range.
  int32_t GetColumnSize(int32_t column) const;
  TFieldType GetColumnType(int32_t column) const;

  int32_t ColumnCount() const { return static_cast<int32_t>(Columns.size()); }
  // The columns a reader of the result receives, in order: the select
  // list's, else every column that is not hidden (all of a base table's).
  std::vector<int32_t> ShownColumns() const;

  // The TOP range that a reader opening its own dataset on ResultTable still
  // has to apply; -1 when there is none left to apply.
  int32_t PendingTopStart() const { return pending_top_start_; }
  int32_t PendingTopCount() const { return pending_top_count_; }

  // Moves a materialised operator to row `row` (0-based) of its result;
  // false when there is no such row. Used by operators that revisit input
  // rows.
  bool GotoRow(int32_t row);
  // Calls visit for each row of a stored result from first on, while it
  // returns true, with the result's fields read in place: the cursor does
  // not move and no record is copied. Returns the row it stopped at (the
  // row count when visit never refused), or -1 when the result cannot be
  // read so and the caller steps the cursor instead.
  int32_t ReadRowsInPlace(int32_t first, const std::function<bool()>& visit);
  // Calls visit(row) once for every row of a stored result, read in place
  // as above, in the order of the records that hold the rows rather than in
  // row order: a pass over rows that an index scatters over the table then
  // reads its memory front to back. False when the result cannot be read
  // so (some rows may have been visited).
  bool ReadRowsInRecordOrder(const std::function<void(int32_t)>& visit);
  // The 0-based row of a materialised operator's result it stands on.
  int32_t CurrentRow();

  bool ForQuery = false;
  bool IsBaseTable = false;
  bool NeedsGroupCursor = false;
  std::unique_ptr<TQTblExpression> WhereExpression;
  int32_t TopCount = -1;
  int32_t TopStart = -1;
  bool TargetInMemory = false;
  std::string TargetTableName;
  std::string TargetDatabaseFileName;
  std::string TableName;
  std::string Alias;
  bool Materialized = false;
  std::unique_ptr<TQuorTable> ResultTable;
  TtvIntArray SelectedColumns{0, 8, 1024};
  bool LeftIsNull = false;
  bool RightIsNull = false;
  std::string OrderFields;
  std::string OrderDescFields;
  std::string OrderCaseInsFields;
  std::string DistinctFields;
  bool HasExpressions = false;
  std::vector<TQTblFieldLink> Columns;
  std::unique_ptr<TQuorAO> Left;
  std::unique_ptr<TQuorAO> Right;

 protected:
  // The rows of an unmaterialised operator; empty in the base.
  virtual void DoFirst() {}
  virtual void DoNext() {}
  virtual bool DoEof() { return false; }
  virtual int32_t DoRecordCount();

  // Called by Execute after the inputs ran and before Materialize.
  virtual void PrepareRows() {}
  // Evaluates WhereExpression on the current row (true without one).
  bool PassesWhere();
  // Whether a condition holds for the current row: QTblException 47 for a
  // result that is not Boolean; null counts as False.
  static bool ConditionHolds(TQTblExpression& condition);
  // A column of this operator that reads column `column` of input.
  static TQTblFieldLink InputColumn(TQuorAO* input, int32_t column);
  // Frees the inputs and their temporary results.
  void ReleaseInputs();

  // The session of the tables this plan reads ("" for the default).
  std::string PlanSessionName() const;

  int32_t pending_top_start_ = -1;
  int32_t pending_top_count_ = -1;
  // The result table was made by this operator and is deleted with it.
  bool owns_temporary_result_ = false;
  // The SQL filter handed to a base table's dataset (kept alive with it).
  std::unique_ptr<TQTblDatasetCondition> table_condition_;
  // The ordering is final (a SELECT INTO target holds the rows in order).
  bool order_applied_ = false;
  // Where a SELECT INTO target goes when neither memory nor a database
  // file is named: the database of the plan's first table (found before
  // the inputs are freed).
  std::string target_database_;
  // The inputs ran already (an operator that needs its inputs' results
  // while it is built executes them itself).
  bool inputs_executed_ = false;

 private:
  // Copies ResultTable's shown rows into the SELECT INTO target and makes
  // the target ResultTable.
  void CopyResultToTarget();
};

// The session and database of the tree's first table operator (following
// Left, else Right, from the root). Raises vl::Exception "Internal Error:
// GetDbInfo: can't find TQuorTable in AOTree" when there is none.
void GetDbInfo(TQuorAO* tree, std::string& session_name, std::string& database_name);

// QTblException 1093 (with the earlier alias) when two operators of the tree
// carry the same non-empty alias, ignoring case.
void CheckDuplicateAliases(TQuorAO* tree);

}  // namespace vl
