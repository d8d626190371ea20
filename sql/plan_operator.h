// TQuorAO: the base of the SQL engine's plan operators, as far as expression
// trees need it: the output columns of an operator and the four questions a
// field reference asks of them (which columns match a name, and a column's
// value, type, size and name), plus the WHERE expression a condition is
// pushed into.
//
// Operators form a tree: an operator owns its Left and Right inputs, its
// WhereExpression and the expressions of its computed columns. Expression
// nodes bound to an operator keep a plain pointer to it: the tree they belong
// to is owned by the operator or by the statement that builds the plan, and
// the operator outlives every evaluation.
//
// Thread use: none; one statement at a time.
//
// Invariants:
//   1. Columns.size() fits in 32 bits; column numbers run 0..ColumnCount()-1.
//   2. A column reads its value either from Table (a dataset) or through
//      Operator (an input operator), or is computed by Expression.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/int_array.h"
#include "base/tbl_value.h"
#include "platform/field_type.h"

namespace vl {

class TQTblExpression;
class TQuorAO;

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
  std::string Alias;
  TQuorAO* Operator = nullptr;  // input the value is read from; not owned
  int32_t FieldIndex = 0;  // column number in Operator, or field number
  bool Hidden = false;
  bool IsExpression = false;
  bool IsAggregate = false;
  std::unique_ptr<TQTblExpression> Expression;  // IsExpression only
};

class TQuorAO {
 public:
  // The common initialisation of every operator: no WHERE, no columns, the
  // inputs given (ownership passes to the operator).
  TQuorAO(std::unique_ptr<TQuorAO> left, std::unique_ptr<TQuorAO> right, std::string alias,
          std::string table_name);
  virtual ~TQuorAO();
  TQuorAO(const TQuorAO&) = delete;
  TQuorAO& operator=(const TQuorAO&) = delete;

  // Takes ownership of the conditions evaluated on this operator's rows.
  // Conditions given while the operator already holds some are joined to
  // them with AND: a plan pushes its conditions more than once, and none of
  // them may be lost.
  virtual void SetWhereExpression(std::unique_ptr<TQTblExpression> expression);

  // Counts the columns matching FieldName (and TableName when not empty) and
  // appends their numbers to found when it is not null. With unhide set and
  // keep_hidden clear, the matched columns are made visible.
  virtual int32_t FindColumns(std::string_view field_name, std::string_view table_name,
                              bool unhide, TtvIntArray* found, bool keep_hidden) = 0;
  // The column's name; with source set the name in the operator the column
  // comes from. QTblException 11 for a column number out of range.
  virtual void GetColumnName(int32_t column, bool source, std::string& name) = 0;
  // The column's value in the current row (a copy of the data when copy is
  // set). QTblException 41 for a column number out of range.
  virtual void GetColumnValue(TQTblValue& value, int32_t column, bool include_hidden,
                              bool copy) = 0;

  // True for the left, right and full outer joins: conditions are not pushed
  // below them.
  virtual bool IsOuterJoin() const { return false; }

  // The column's Size and DataType; QTblException 42 (size) or 45 (type) for
  // a column number out of range.
  int32_t GetColumnSize(int32_t column) const;
  TFieldType GetColumnType(int32_t column) const;

  int32_t ColumnCount() const { return static_cast<int32_t>(Columns.size()); }

  bool IsBaseTable = false;
  std::unique_ptr<TQTblExpression> WhereExpression;
  std::string TableName;
  std::string Alias;
  bool LeftIsNull = false;
  bool RightIsNull = false;
  std::vector<TQTblFieldLink> Columns;
  std::unique_ptr<TQuorAO> Left;
  std::unique_ptr<TQuorAO> Right;
};

}  // namespace vl
