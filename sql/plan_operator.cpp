/*
 * Runs a query plan as a tree of operators that take up to two inputs and pass rows upward through
 * one cursor. A column is a link to a table field, an input's column or an expression, and reading
 * a value follows these links down the tree. The settings (condition, select list, order, target)
 * belong before Execute, which runs the inputs first, then stores, orders and possibly copies the
 * rows. Storing them sets Materialized: the cursor then moves over ResultTable, the shown columns
 * are linked to its fields, and the inputs are destroyed. Column positions survive that change, so
 * links held by a parent operator stay valid.
 */
#include "sql/plan_operator.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/tbl_exception.h"
#include "base/value_convert.h"
#include "base/value_types.h"
#include "engine/quor_table.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "platform/clock.h"
#include "sql/dataset_condition.h"
#include "sql/expr_node_boolean.h"
#include "sql/expression.h"
#include "sql/plan_single_table.h"

namespace vl {

// The special members are defaulted here, where TQTblExpression is a complete type: destroying or
// replacing the owned Expression needs that.
TQTblSelectListItem::TQTblSelectListItem() = default;
TQTblSelectListItem::~TQTblSelectListItem() = default;
TQTblSelectListItem::TQTblSelectListItem(TQTblSelectListItem&&) noexcept = default;
TQTblSelectListItem& TQTblSelectListItem::operator=(TQTblSelectListItem&&) noexcept = default;

TQTblFieldLink::TQTblFieldLink() = default;
TQTblFieldLink::~TQTblFieldLink() = default;
TQTblFieldLink::TQTblFieldLink(TQTblFieldLink&&) noexcept = default;
TQTblFieldLink& TQTblFieldLink::operator=(TQTblFieldLink&&) noexcept = default;

namespace {

// Appends name to a ";"-joined list.
void AppendName(std::string& list, std::string_view name) {
  if (!list.empty()) list += ';';
  list += name;
}

// The field a column becomes in a result table: autoincrement values are
// copied as plain integers; a column of no known type (a bare NULL) and a
// string of no size still get a field that can hold them.
void ResultFieldType(const TQTblFieldLink& column, TFieldType& type, int32_t& size) {
  // The type and size are worked out apart from the column, which keeps its own. An ftUnknown
  // column gives a string field of size 1, and a string column of size 0 also gets size 1.
  type = column.DataType;
  size = column.Size;
  if (type == ftAutoInc) {
    type = ftInteger;
    size = 0;
  } else if (type == ftUnknown) {
    type = ftString;
    size = 1;
  }
  if ((type == ftString || type == ftWideString) && size < 1) size = 1;
}

// A dead column: it reads nothing and raises QTblException 15 when read.
void Unlink(TQTblFieldLink& column) {
  // Name, Alias, DataType, Size and Hidden stay as they are, so the column can still be described
  // and keeps its position in Columns. With no table, no operator and IsExpression false it meets
  // the first check of GetColumnValue.
  column.Operator = nullptr;
  column.Table = nullptr;
  column.Expression.reset();
  column.IsExpression = false;
  column.IsAggregate = false;
}

// Converts value to a field of type field_type (ftAutoInc stores as
// ftInteger).
void ConvertToField(TQTblValue& value, TFieldType field_type) {
  const TFieldType target = field_type == ftAutoInc ? ftInteger : field_type;
  if (value.IsNull()) {
    // The null is given the field's type as well, so what reaches the table has the target type
    // whether or not it holds a value.
    ValueSetNull(value, target);
    return;
  }
  if (value.FieldType() == target) return;
  // ConvertValue never writes into borrowed bytes: the result is owned.
  ConvertValue(value, target);
}

// Writes rows into a fresh result table, each value converted to its
// field's type first. The table is filled in one go where it allows that
// (each value straight into one record buffer, the table's index sorted
// once at the end instead of taking every row), else row by row.
class TResultRowWriter {
 public:
  // BeginDirectAppend is called here, so the table must be open already. Both the table and the
  // type list are held by reference and must outlive the writer. Direct append needs one value,
  // reused for each field; the other way needs one per field.
  TResultRowWriter(TQuorTable& table, const std::vector<TFieldType>& types)
      : table_(table), types_(types), append_(table.BeginDirectAppend()) {
    row_.resize(append_ ? 1 : types.size());
  }
  ~TResultRowWriter() {
    // This also runs after a normal Finish and when append_ is false. The values are reset first
    // because a read that threw halfway can leave them borrowing bytes from the source row.
    for (TQTblValue& value : row_) ValueInit(value);
    try {
      table_.EndDirectAppend(false);
    } catch (const std::exception&) {
      // Only after a failure, whose error is already on its way.
    }
  }
  TResultRowWriter(const TResultRowWriter&) = delete;
  TResultRowWriter& operator=(const TResultRowWriter&) = delete;

  // read(f, value) puts field f's value of the row into value (borrowed
  // bytes allowed: they are stored before the next read).
  template <typename Read>
  void Write(Read&& read) {
    if (append_) {
      table_.StartDirectRow();
      TQTblValue& value = row_[0];
      for (size_t f = 0; f < types_.size(); ++f) {
        read(f, value);
        ConvertToField(value, types_[f]);
        table_.SetDirectRowValue(value, static_cast<int32_t>(f));
      }
      table_.AppendDirectRow();
      return;
    }
    // The whole row is read and converted before InsertDirect, so a read or conversion that throws
    // leaves the table outside an insert.
    for (size_t f = 0; f < types_.size(); ++f) {
      read(f, row_[f]);
      ConvertToField(row_[f], types_[f]);
    }
    table_.InsertDirect();
    for (size_t f = 0; f < row_.size(); ++f) {
      table_.SetFieldValue(row_[f], static_cast<int32_t>(f));
      ValueInit(row_[f]);
    }
    table_.PostDirect();
  }
  void Finish() {
    if (append_) table_.EndDirectAppend();
  }

 private:
  TQuorTable& table_;
  const std::vector<TFieldType>& types_;
  const bool append_;
  std::vector<TQTblValue> row_;
};

}  // namespace

// ResultTable exists from construction on, since SetSelectList already hands it the DISTINCT
// fields, long before Execute fills or orders it.
TQuorAO::TQuorAO(std::unique_ptr<TQuorAO> left, std::unique_ptr<TQuorAO> right,
                 std::string alias, std::string table_name)
    : TableName(std::move(table_name)),
      Alias(std::move(alias)),
      ResultTable(std::make_unique<TQuorTable>()),
      Left(std::move(left)),
      Right(std::move(right)) {}

TQuorAO::~TQuorAO() {
  // Inputs first: their results may be read by nothing once this one goes.
  Left.reset();
  Right.reset();
  if (ResultTable) {
    try {
      // The table was given a plain pointer to table_condition_, so it is detached while both
      // still exist. After that only a temporary table made by Materialize is deleted; a base
      // table or a target is just closed and keeps its data.
      ResultTable->SetWhereExpression(nullptr);
      if (owns_temporary_result_) {
        ResultTable->DeleteTemporaryTable();
      } else {
        ResultTable->Close();
      }
    } catch (const std::exception&) {
      // A destructor never throws; an undeletable temporary table lives on
      // in memory until the engine shuts down.
    }
  }
}

// Cursor ------------------------------------------------------------------------

void TQuorAO::First() {
  // The four cursor calls share this switch: until the rows are stored the operator produces them
  // through its Do methods, afterwards ResultTable is the cursor. Materialize depends on it, as it
  // loops over First, Eof and Next while Materialized is still false.
  if (Materialized) {
    ResultTable->First();
  } else {
    DoFirst();
  }
}

void TQuorAO::Next() {
  if (Materialized) {
    ResultTable->Next();
  } else {
    DoNext();
  }
}

bool TQuorAO::Eof() { return Materialized ? ResultTable->Eof() : DoEof(); }

int32_t TQuorAO::RecordCount() {
  return Materialized ? ResultTable->RecordCount() : DoRecordCount();
}

int32_t TQuorAO::DoRecordCount() { return Materialized ? ResultTable->RecordCount() : 0; }

// Rows count from 0 here and from 1 in the table: row 0 is RecNo 1, and CurrentRow does the
// reverse. A row out of range, or rows not yet stored, give false and leave the cursor where it
// was.
bool TQuorAO::GotoRow(int32_t row) {
  if (!Materialized || row < 0 || row >= ResultTable->RecordCount()) return false;
  ResultTable->SetRecNo(row + 1);
  return true;
}

// Gives -1 when reading cannot start at first, else the row where it stopped. With 5 rows and
// first 2, a visit that returns false on row 3 gives 3, and one that accepts the rest gives 5. A
// read that fails on the way also gives its row, so only a result equal to the row count means the
// end was reached.
int32_t TQuorAO::ReadRowsInPlace(int32_t first, const std::function<bool()>& visit) {
  const int32_t count = Materialized ? ResultTable->RecordCount() : 0;
  if (first < 0 || first >= count || !ResultTable->ReadAtPosition(first)) return -1;
  // Ends the position reads on each way out, including a visit that throws. It is set up only
  // after the first read has succeeded.
  struct EndReads {
    TQuorTable& table;
    ~EndReads() { table.EndPositionReads(); }
  } end_reads{*ResultTable};
  int32_t row = first;
  for (; row < count && ResultTable->ReadAtPosition(row); ++row)
    if (!visit()) break;
  return row;
}

// Visits the rows by ascending record number but passes the row's place in the visible list.
// Visible records 7, 2, 5 are visited as rows 1, 2, 0. False can also come after some visits, when
// a later read fails, so a caller must then drop what it has gathered.
bool TQuorAO::ReadRowsInRecordOrder(const std::function<void(int32_t)>& visit) {
  if (!Materialized) return false;
  TQuorTable& table = *ResultTable;
  const int32_t count = table.RecordCount();
  const std::vector<int32_t> records = table.VisibleRecords();
  if (static_cast<int32_t>(records.size()) != count) return false;
  std::vector<std::pair<int32_t, int32_t>> order;  // (record, row)
  order.reserve(records.size());
  for (int32_t row = 0; row < count; ++row) order.emplace_back(records[static_cast<size_t>(row)], row);
  std::sort(order.begin(), order.end());
  struct EndReads {
    TQuorTable& table;
    ~EndReads() { table.EndPositionReads(); }
  } end_reads{table};
  for (const auto& [record, row] : order) {
    if (!table.ReadAtPosition(row)) return false;
    visit(row);
  }
  return true;
}

int32_t TQuorAO::CurrentRow() { return Materialized ? ResultTable->RecNo() - 1 : -1; }

// Settings ----------------------------------------------------------------------

void TQuorAO::SetWhereExpression(std::unique_ptr<TQTblExpression> expression) {
  // Takes over the expression and combines it with the present one by AND. Without a present
  // condition the new one simply takes its place, and an empty new one leaves the present
  // condition unchanged.
  if (!WhereExpression || WhereExpression->IsEmpty() || !expression || expression->IsEmpty()) {
    if (!WhereExpression || WhereExpression->IsEmpty()) WhereExpression = std::move(expression);
    return;
  }
  TQTblExprNodePtr& root = WhereExpression->Root;
  // An AND root is extended instead of nested: "a AND b" joined by c becomes one node with three
  // children. Another root is wrapped first, so "a OR b" joined by c becomes "(a OR b) AND c".
  if (!IsAndNode(root.get())) {
    root = std::make_unique<TQTblExprNodeBoolean>(ncAnd, std::move(root));
  }
  root->AddChild(std::move(expression->Root));
}

// The start counts passing rows from 1 and a negative number means no limit. Start 3 with count 2
// gives the third and fourth row; start 0 or 1 skips nothing.
void TQuorAO::SetTopRange(int32_t start, int32_t count) {
  TopStart = start;
  TopCount = count;
}

void TQuorAO::SetOrderBy(std::string fields, std::string desc_fields,
                         std::string case_ins_fields) {
  OrderFields = std::move(fields);
  OrderDescFields = std::move(desc_fields);
  OrderCaseInsFields = std::move(case_ins_fields);
}

// An empty table name means there is no target. The database is chosen in a fixed order: memory
// first, then the file name if given, else the database of the plan's own table.
void TQuorAO::SetTarget(bool in_memory, std::string table_name, std::string database_file_name) {
  TargetInMemory = in_memory;
  TargetTableName = std::move(table_name);
  TargetDatabaseFileName = std::move(database_file_name);
}

// Columns -----------------------------------------------------------------------

int32_t TQuorAO::GetColumnSize(int32_t column) const {
  if (column < 0 || column >= ColumnCount()) {
    throw QTblException::Fmt(42, {TableName, int64_t{column}});
  }
  return Columns[static_cast<size_t>(column)].Size;
}

TFieldType TQuorAO::GetColumnType(int32_t column) const {
  if (column < 0 || column >= ColumnCount()) {
    throw QTblException::Fmt(45, {TableName, int64_t{column}});
  }
  return Columns[static_cast<size_t>(column)].DataType;
}

// Collects the columns that match a name, or "*", and appends them to found without clearing it.
// With unhide set, the matches are also shown, from the inputs up to here, so that their values
// are handed on. The result is a count: a name present on both sides of a join gives 2.
int32_t TQuorAO::FindColumns(std::string_view field_name, std::string_view table_name,
                             bool unhide, TtvIntArray* found, bool keep_hidden) {
  if (IsBaseTable && !table_name.empty() && !SameText(table_name, TableName) &&
      !SameText(table_name, Alias)) {
    return 0;
  }
  TtvIntArray matches(0, 8, 1024);
  auto take = [&](int32_t column) {
    matches.Append(column);
    if (unhide && !keep_hidden) Columns[static_cast<size_t>(column)].Hidden = false;
  };
  int32_t count = 0;
  if (field_name != "*") {
    for (TQuorAO* input : {Left.get(), Right.get()}) {
      if (input == nullptr) continue;
      TtvIntArray below(0, 8, 1024);
      // keep_hidden applies to this operator alone. The inputs are asked with false, so a column
      // can be delivered by an input and still stay hidden here.
      count += input->FindColumns(field_name, table_name, unhide, &below, false);
      for (int32_t k = 0; k < below.Count(); ++k) {
        for (int32_t c = 0; c < ColumnCount(); ++c) {
          // The numbers in below are positions in the input's Columns. A column here stands for
          // one of them when it reads from that input and its FieldIndex is that position.
          const TQTblFieldLink& column = Columns[static_cast<size_t>(c)];
          if (column.Operator == input && column.FieldIndex == below[k]) take(c);
        }
      }
    }
    // The operator's own names and aliases are tried after the inputs and the search ends at the
    // first hit. A column already found through an input is not counted again, though it is still
    // unhidden when asked.
    const bool table_matches = table_name.empty() || SameText(table_name, TableName) ||
                               SameText(table_name, Alias);
    for (int32_t c = 0; c < ColumnCount() && table_matches; ++c) {
      const TQTblFieldLink& column = Columns[static_cast<size_t>(c)];
      if (!SameText(column.Name, field_name) && !SameText(column.Alias, field_name)) continue;
      if (!matches.Contains(c)) {
        ++count;
        take(c);
      } else if (unhide && !keep_hidden) {
        Columns[static_cast<size_t>(c)].Hidden = false;
      }
      break;
    }
  } else {
    // Under NeedsGroupCursor the columns of a "*" are found and counted but not unhidden at this
    // level.
    const bool unhide_all = unhide && !NeedsGroupCursor;
    auto take_star = [&](int32_t column) {
      ++count;
      matches.Append(column);
      if (unhide_all && !keep_hidden) Columns[static_cast<size_t>(column)].Hidden = false;
    };
    TtvIntArray below(0, 8, 1024);
    if (Left) Left->FindColumns("*", table_name, unhide, &below, false);
    for (int32_t c = 0; c < ColumnCount(); ++c) {
      const TQTblFieldLink& column = Columns[static_cast<size_t>(c)];
      const bool own_expression = column.IsExpression && table_name == TableName;
      const bool from_left = Left && column.Operator == Left.get() && below.Contains(column.FieldIndex);
      if (IsBaseTable || own_expression || from_left) take_star(c);
    }
    if (Right) {
      // FindColumns appends, so the left side's numbers must be dropped first. Running the right
      // side as a second pass puts its columns after the left side's in the order of "*".
      below.SetCount(0);
      Right->FindColumns("*", table_name, unhide, &below, false);
      for (int32_t c = 0; c < ColumnCount(); ++c) {
        const TQTblFieldLink& column = Columns[static_cast<size_t>(c)];
        if (column.Operator == Right.get() && below.Contains(column.FieldIndex)) take_star(c);
      }
    }
  }
  if (found != nullptr) {
    for (int32_t k = 0; k < matches.Count(); ++k) found->Append(matches[k]);
  }
  return count;
}

// With source set, the name is followed down through the inputs to the column that reads a table
// or is an operator's own expression. An expression column has this operator as its Operator, and
// the test against this stops the descent there.
void TQuorAO::GetColumnName(int32_t column, bool source, std::string& name) {
  if (column < 0 || column >= ColumnCount()) {
    throw QTblException::Fmt(11, {TableName, int64_t{column}});
  }
  const TQTblFieldLink& link = Columns[static_cast<size_t>(column)];
  if (link.Table == nullptr && source && link.Operator != nullptr && link.Operator != this) {
    link.Operator->GetColumnName(link.FieldIndex, true, name);
  } else {
    name = link.Name;
  }
}

// Reads one column of the current row from its expression, its table field or its input, in that
// order. The value is first made a null of the column's type, so the early return for a missing
// side leaves a typed null.
void TQuorAO::GetColumnValue(TQTblValue& value, int32_t column, bool include_hidden, bool copy) {
  if (column < 0 || column >= ColumnCount()) {
    throw QTblException::Fmt(41, {TableName, int64_t{column}});
  }
  TQTblFieldLink& link = Columns[static_cast<size_t>(column)];
  ValueSetNull(value, link.DataType);
  if (link.Table == nullptr && link.Operator == nullptr && !link.IsExpression) {
    throw QTblException::Fmt(15, {TableName, int64_t{column}});
  }
  if (link.Hidden && !include_hidden) throw QTblException::Fmt(16, {TableName, int64_t{column}});
  if (link.IsExpression && link.Expression) {
    link.Expression->Evaluate(nullptr, value);
    // With copy set the value must not depend on the current row's bytes, so a result that still
    // borrows them is replaced by its own copy.
    if (copy && value.DataIsRef()) {
      TQTblValue owned(value);
      value = std::move(owned);
    }
    return;
  }
  if (link.Table != nullptr) {
    link.Table->GetFieldValue(value, link.FieldIndex, copy);
    return;
  }
  // When a side is flagged as null, its columns are null whatever row that input's cursor stands
  // on, so the input is not asked.
  if ((link.Operator == Left.get() && LeftIsNull) || (link.Operator == Right.get() && RightIsNull)) {
    return;
  }
  if (link.Operator == nullptr) throw QTblException::Fmt(15, {TableName, int64_t{column}});
  link.Operator->GetColumnValue(value, link.FieldIndex, include_hidden, copy);
}

// Gives the columns names that can serve as fields of one table. The first loop takes the source
// names and makes up "EXPR" plus a number below 100000 for empty ones; the second makes repeats
// differ, which also separates two made-up names that happen to be equal.
void TQuorAO::MakeColumnNames() {
  for (int32_t c = 0; c < ColumnCount(); ++c) {
    std::string name;
    GetColumnName(c, true, name);
    if (name.empty()) {
      name = "EXPR" + std::to_string((RandomBelow(2147483647) + GetTickCount()) % 100000);
    }
    Columns[static_cast<size_t>(c)].Name = std::move(name);
  }
  for (int32_t c = 1; c < ColumnCount(); ++c) {
    std::string& name = Columns[static_cast<size_t>(c)].Name;
    auto taken = [&] {
      for (int32_t e = 0; e < c; ++e) {
        if (SameText(Columns[static_cast<size_t>(e)].Name, name)) return true;
      }
      return false;
    };
    int32_t next = 1;
    while (taken()) {
      // The suffix is added to the name as it has grown so far: four columns named ID become ID,
      // ID_1, ID_12 and ID_123.
      name += next == 1 ? "_1" : std::to_string(next);
      ++next;
    }
  }
}

// Fills SelectedColumns with positions in Columns, in the order of the select list; no items at
// all means "*". Expressions are moved out of the items, so the list cannot be used a second time.
void TQuorAO::SetSelectList(std::span<TQTblSelectListItem> items, bool distinct) {
  if (items.empty()) {
    FindColumns("*", "", true, &SelectedColumns, false);
  } else {
    for (TQTblSelectListItem& item : items) {
      if (item.IsExpression) {
        TQTblFieldLink column;
        column.Expression = std::move(item.Expression);
        if (!column.Expression) column.Expression = std::make_unique<TQTblExpression>(nullptr);
        // The expression is bound before its type, size and aggregate flag are asked for, since
        // those can depend on the columns it refers to.
        column.Expression->Bind(this);
        column.Name = item.Alias.empty() ? GetRandomName("Expr") : item.Alias;
        column.Alias = column.Name;
        column.DataType = column.Expression->GetDataType();
        column.Size = column.Expression->GetDataSize();
        column.Operator = this;
        column.IsExpression = true;
        column.IsAggregate = column.Expression->IsAggregate();
        Columns.push_back(std::move(column));
        HasExpressions = true;
        SelectedColumns.Append(ColumnCount() - 1);
        continue;
      }
      const bool all = item.AllFields || item.FieldName == "*";
      const std::string searched = all ? "*" : item.FieldName;
      TtvIntArray found(0, 8, 1024);
      FindColumns(searched, item.TableName, true, &found, false);
      if (found.Count() == 0) throw QTblException::Fmt(33, {searched});
      if (all) {
        for (int32_t k = 0; k < found.Count(); ++k) SelectedColumns.Append(found[k]);
      } else {
        // A plain name takes the first match. Inputs are searched left before right, so for a name
        // found on both sides this is the left one.
        SelectedColumns.Append(found[0]);
        Columns[static_cast<size_t>(found[0])].Alias =
            item.Alias.empty() ? item.FieldName : item.Alias;
      }
    }
  }
  for (int32_t k = 0; k < SelectedColumns.Count(); ++k) {
    TQTblFieldLink& column = Columns[static_cast<size_t>(SelectedColumns[k])];
    // DISTINCT goes by Name and not by Alias, because Materialize creates the result table's
    // fields under Name.
    if (distinct) AppendName(DistinctFields, column.Name);
    if (column.Alias.empty()) column.Alias = column.Name;
  }
  ResultTable->SetDistinctFields(DistinctFields);
}

// Execution ---------------------------------------------------------------------

bool TQuorAO::PassesWhere() {
  return !WhereExpression || WhereExpression->IsEmpty() || ConditionHolds(*WhereExpression);
}

// Makes the link through which a parent reads an input's column. FieldIndex is the position in the
// input's Columns, not a table field, so the link still holds after the input has stored its rows
// and relinked its own columns.
TQTblFieldLink TQuorAO::InputColumn(TQuorAO* input, int32_t column) {
  const TQTblFieldLink& source = input->Columns[static_cast<size_t>(column)];
  TQTblFieldLink link;
  link.Name = source.Name;
  link.DataType = source.DataType;
  link.Size = source.Size;
  link.Hidden = source.Hidden;
  link.IsAggregate = source.IsAggregate;
  link.Operator = input;
  link.FieldIndex = column;
  return link;
}

// A null result counts as not fulfilled, as SQL asks of WHERE. Null is tested before the type, so
// only a non-null result of another type raises error 47.
bool TQuorAO::ConditionHolds(TQTblExpression& condition) {
  TQTblValue result;
  condition.Evaluate(nullptr, result);
  if (result.IsNull()) return false;
  if (result.FieldType() != ftBoolean) {
    throw QTblException::Fmt(47, {int64_t{result.FieldType()}});
  }
  return result.Size() > 0 && result.Data()[0] != 0;
}

void TQuorAO::ReleaseInputs() {
  Left.reset();
  Right.reset();
}

// Goes down the left inputs, and to the right only where there is no left one, until it meets a
// base table. Materialize has to ask before it releases the inputs, as the way down leads through
// them.
std::string TQuorAO::PlanSessionName() const {
  for (const TQuorAO* op = this; op != nullptr;
       op = op->Left ? op->Left.get() : op->Right.get()) {
    if (op->IsBaseTable) return op->ResultTable->SessionName();
  }
  return {};
}

// Runs the inputs once, then prepares, stores and orders this operator's rows. The inputs run with
// for_query false, so a base table among them applies its own WHERE and TOP at once.
void TQuorAO::Execute(bool for_query) {
  ForQuery = for_query;
  if (WhereExpression) WhereExpression->Bind(this);
  if (!inputs_executed_) {
    if (Left) Left->Execute(false);
    if (Right) Right->Execute(false);
    inputs_executed_ = true;
  }
  const bool has_target = !TargetTableName.empty();
  if (has_target && !TargetInMemory && TargetDatabaseFileName.empty()) {
    std::string session;
    // The database name is fetched now because the search needs the tree: once Materialize has
    // released the inputs there may be no table operator left to find.
    GetDbInfo(this, session, target_database_);
  }
  if (IsBaseTable) {
    if (!for_query || has_target) {
      if (WhereExpression && !WhereExpression->IsEmpty()) {
        // The condition is built over WhereExpression, and ResultTable gets a plain pointer to it.
        // WhereExpression must therefore outlive table_condition_, and the table must be detached
        // before either goes.
        table_condition_ = std::make_unique<TQTblDatasetCondition>(*WhereExpression, this);
        ResultTable->SetWhereExpression(table_condition_.get());
      }
      ResultTable->SetTopRange(TopStart, TopCount);
    } else {
      // A base table read for the query itself, with no target, does not get its WHERE and TOP set
      // here; the range is kept in the pending fields.
      pending_top_start_ = TopStart;
      pending_top_count_ = TopCount;
    }
  }
  PrepareRows();
  if (!Materialized) Materialize();
  // A table read in place under no WHERE and no TOP of its own shows its
  // current index, which switching the index would copy whole to keep the
  // cursor's place; nobody stands on a row yet, so the list is dropped
  // first and built again, from the new index, at the next read.
  const bool plain_index_list = IsBaseTable && !OrderFields.empty() &&
                                ((for_query && !has_target) ||
                                 (table_condition_ == nullptr && TopStart < 0 && TopCount < 0));
  if (plain_index_list) ResultTable->SetVisibleRecords({});
  ApplyOrderBy();
  if (plain_index_list) ResultTable->SetWhereExpression(table_condition_.get());
  if (has_target) CopyResultToTarget();
}

// Stores the operator's rows in a temporary table and turns the operator into a reader of it. The
// fields follow the order of Columns with hidden ones left out; the select list's order and
// aliases are laid over them at the end by SelectColumns.
void TQuorAO::Materialize() {
  if (Materialized) return;
  TQuorTable& table = *ResultTable;
  table.Close();
  table.FieldDefs().Clear();
  table.IndexDefs().Clear();
  std::vector<std::string> names;
  std::vector<std::string> aliases;
  std::vector<TFieldType> field_types;
  // An input whose reader takes none of its columns (COUNT(*) over a join)
  // still has rows to hand on: its first column carries them.
  if (SelectedColumns.Count() == 0 && !Columns.empty() &&
      std::none_of(Columns.begin(), Columns.end(),
                   [](const TQTblFieldLink& column) { return !column.Hidden; })) {
    Columns.front().Hidden = false;
  }
  for (const TQTblFieldLink& column : Columns) {
    if (column.Hidden) continue;
    TFieldType type;
    int32_t size;
    ResultFieldType(column, type, size);
    table.FieldDefs().Add(column.Name, type, size, false);
    field_types.push_back(type);
  }
  if (SelectedColumns.Count() > 0) {
    for (int32_t k = 0; k < SelectedColumns.Count(); ++k) {
      const int32_t c = SelectedColumns[k];
      const TQTblFieldLink& column = Columns[static_cast<size_t>(c)];
      // A hidden column was given no field above, so a selected one could not be read from the
      // result.
      if (column.Hidden) throw QTblException::Fmt(24, {column.Name, column.Alias, int64_t{c}});
      names.push_back(column.Name);
      aliases.push_back(column.Alias);
    }
  } else {
    for (const TQTblFieldLink& column : Columns) {
      if (column.Hidden) continue;
      names.push_back(column.Name);
      aliases.emplace_back();
    }
  }
  if (names.empty()) throw QTblException::Fmt(36, {int64_t{0}});
  table.SetSessionName(PlanSessionName());
  table.CreateTemporaryTable(1000);
  // Set as soon as the table exists, so that the destructor deletes it if filling it throws.
  owns_temporary_result_ = true;
  // The rows go in as they come; DISTINCT and TOP shape the list only once
  // every row is stored.
  table.SetDistinctFields("");
  table.SetTopRange(-1, -1);
  table.Open();

  // Without ORDER BY and DISTINCT the rows come out in their final order,
  // so the TOP range is applied while reading and the stored rows are the
  // final ones; otherwise it is left to the visible list, after DISTINCT
  // and in index order.
  const bool cut_here = OrderFields.empty() && DistinctFields.empty();
  int32_t passed = 0;
  int32_t stored = 0;
  // The shown columns, in field order.
  std::vector<int32_t> shown;
  // Maps field numbers to column positions: with the second of three columns hidden, shown is {0,
  // 2} and field 1 reads column 2.
  for (int32_t c = 0; c < ColumnCount(); ++c) {
    if (!Columns[static_cast<size_t>(c)].Hidden) shown.push_back(c);
  }
  TResultRowWriter writer(table, field_types);
  First();
  while (!Eof()) {
    // With start 3 and count 2, the first two passing rows are only counted, the third and fourth
    // are stored, and reading ends before a fifth is examined. A count of 0 stores nothing.
    if (cut_here && TopCount >= 0 && stored >= TopCount) break;
    if (PassesWhere()) {
      ++passed;
      if (!cut_here || TopStart < 0 || passed >= TopStart) {
        writer.Write([&](size_t f, TQTblValue& value) {
          GetColumnValue(value, shown[f], true, false);
        });
        ++stored;
      }
    }
    Next();
  }
  writer.Finish();

  table.SetKeepTableOpen(true);
  table.SelectColumns(names, aliases, false);
  table.SetDistinctFields(DistinctFields);
  if (cut_here) {
    // The stored rows are already the cut ones. Applying start 3 again to the two rows kept would
    // leave none.
    table.SetTopRange(-1, -1);
  } else {
    table.SetTopRange(TopStart, TopCount);
    pending_top_start_ = TopStart;
    pending_top_count_ = TopCount;
  }

  // f advances on shown columns only, in the order in which the fields were defined, so it matches
  // the field numbers. Links to the inputs are removed here, before ReleaseInputs destroys what
  // they point to.
  int32_t f = 0;
  for (TQTblFieldLink& column : Columns) {
    if (column.Hidden) {
      Unlink(column);
      continue;
    }
    Unlink(column);
    column.Table = ResultTable.get();
    column.FieldIndex = f++;
  }
  WhereExpression.reset();
  Materialized = true;
  ReleaseInputs();
}

// Orders the rows by switching ResultTable to an index, an existing one that matches or else a
// temporary one. A table that already has an index set is left alone, which also makes a second
// call harmless.
void TQuorAO::ApplyOrderBy() {
  if (order_applied_ || OrderFields.empty()) return;
  if (!ResultTable) throw QTblException(17);
  if (!ResultTable->IndexName().empty()) return;
  ResultTable->ReloadIndexDefs();
  // The order of the values: the record id negative ids first, as WHERE
  // compares it, which the stored indexes on the id do not keep.
  const int32_t index =
      ResultTable->FindMatchingIndexDef(OrderFields, OrderDescFields, OrderCaseInsFields, true);
  std::string name;
  if (index >= 0) {
    name = ResultTable->IndexDefs()[index].Name();
  } else {
    name = ResultTable->CreateTemporaryIndex(OrderFields, OrderDescFields, OrderCaseInsFields);
    // The definitions are loaded again so that the new index is known before it is chosen by name.
    ResultTable->ReloadIndexDefs();
  }
  ResultTable->SetIndexName(name);
}

// Gives the select list's columns in its order. Without one it gives the columns by position, and
// for a base table that includes the hidden ones.
std::vector<int32_t> TQuorAO::ShownColumns() const {
  std::vector<int32_t> shown;
  if (SelectedColumns.Count() > 0) {
    for (int32_t k = 0; k < SelectedColumns.Count(); ++k) shown.push_back(SelectedColumns[k]);
  } else {
    for (int32_t c = 0; c < ColumnCount(); ++c) {
      if (IsBaseTable || !Columns[static_cast<size_t>(c)].Hidden) shown.push_back(c);
    }
  }
  return shown;
}

void TQuorAO::CopyResultToTarget() {
  // The columns the target receives, under their shown names.
  const std::vector<int32_t> sources = ShownColumns();
  auto target = std::make_unique<TQuorTable>();
  target->SetSessionName(ResultTable->SessionName());
  if (TargetInMemory) {
    target->SetDatabaseName("MEMORY");
    target->SetInMemory(true);
  } else if (!TargetDatabaseFileName.empty()) {
    target->SetDatabaseFileName(TargetDatabaseFileName);
  } else {
    target->SetDatabaseName(target_database_);
  }
  target->SetTableName(TargetTableName);
  // An existing table is refused before anything is created, so its contents stay as they were.
  if (target->Exists()) throw QTblException::Fmt(2117, {TargetTableName});
  std::vector<std::string> taken;
  std::vector<TFieldType> types;
  for (int32_t c : sources) {
    const TQTblFieldLink& column = Columns[static_cast<size_t>(c)];
    std::string name = column.Alias.empty() ? column.Name : column.Alias;
    auto is_taken = [&](const std::string& n) {
      return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return SameText(t, n); });
    };
    if (is_taken(name)) {
      const std::string base = name;
      // Here the number is added to the original name, unlike in MakeColumnNames: three columns
      // shown as ID become ID, ID_1 and ID_2.
      for (int n = 1; is_taken(name); ++n) name = base + "_" + std::to_string(n);
    }
    taken.push_back(name);
    TFieldType type;
    int32_t size;
    ResultFieldType(column, type, size);
    target->FieldDefs().Add(name, type, size, false);
    types.push_back(type);
  }
  target->CreateTable();
  target->Open();
  {
    // The block ends the writer before the target is closed, because its destructor still calls
    // the table.
    TResultRowWriter writer(*target, types);
    for (ResultTable->First(); !ResultTable->Eof(); ResultTable->Next()) {
      writer.Write([&](size_t k, TQTblValue& value) {
        GetColumnValue(value, sources[k], true, false);
      });
    }
    writer.Finish();
  }
  // Closed and opened again: its index file is saved now, in the
  // statement's commit, rather than when the query lets its result go.
  target->Close();
  target->Open();

  // The target is the result from here on; the rows it was filled from go.
  ResultTable->SetWhereExpression(nullptr);
  if (owns_temporary_result_) {
    ResultTable->DeleteTemporaryTable();
    owns_temporary_result_ = false;
  } else {
    ResultTable->Close();
  }
  table_condition_.reset();
  ResultTable = std::move(target);
  // The links still point to the table just replaced, so they are cleared before anything reads a
  // column. The written ones are then linked by their place in sources, which is the target's
  // field number.
  for (TQTblFieldLink& column : Columns) Unlink(column);
  for (size_t k = 0; k < sources.size(); ++k) {
    TQTblFieldLink& column = Columns[static_cast<size_t>(sources[k])];
    column.Table = ResultTable.get();
    column.FieldIndex = static_cast<int32_t>(k);
    column.Hidden = false;
  }
  IsBaseTable = false;
  Materialized = true;
  // DISTINCT, TOP and the order shaped the list that was copied, so the target holds the final
  // rows in their final order and these settings must not act on it again.
  DistinctFields.clear();
  pending_top_start_ = -1;
  pending_top_count_ = -1;
  order_applied_ = true;
  WhereExpression.reset();
  ReleaseInputs();
}

// Plan-wide checks ----------------------------------------------------------------

void GetDbInfo(TQuorAO* tree, std::string& session_name, std::string& database_name) {
  // Takes the same way down as PlanSessionName but tests the operator's class. Both names are left
  // untouched when no table operator is found and the exception is raised.
  for (TQuorAO* op = tree; op != nullptr; op = op->Left ? op->Left.get() : op->Right.get()) {
    if (dynamic_cast<TQuorAOTable*>(op) != nullptr) {
      session_name = op->ResultTable->SessionName();
      database_name = op->ResultTable->DatabaseName();
      return;
    }
  }
  throw Exception("Internal Error: GetDbInfo: can't find TQuorTable in AOTree");
}

// Visits the operator, then its left and right inputs, and compares each alias with those met
// before; operators without one are passed over. The list holds pointers to the aliases
// themselves, which is sound as the tree does not change during the walk.
void CheckDuplicateAliases(TQuorAO* tree) {
  std::vector<const std::string*> aliases;
  auto visit = [&](auto& self, TQuorAO* op) -> void {
    if (op == nullptr) return;
    if (!op->Alias.empty()) {
      for (const std::string* earlier : aliases) {
        if (SameText(*earlier, op->Alias)) throw QTblException::Fmt(1093, {*earlier});
      }
      aliases.push_back(&op->Alias);
    }
    self(self, op->Left.get());
    self(self, op->Right.get());
  };
  visit(visit, tree);
}

}  // namespace vl
