#include "sql/plan_group_by.h"

#include <string>
#include <utility>
#include <vector>

#include "base/tbl_exception.h"
#include "sql/expression.h"
#include "sql/plan_row_keys.h"

namespace vl {

TQuorAOGroupBy::TQuorAOGroupBy(std::unique_ptr<TQuorAO> input, const TQTblFields* group_fields)
    : TQuorAO(std::move(input), nullptr, {}, {}) {
  NoGroupFields = group_fields == nullptr || group_fields->Count() == 0;
  NeedsGroupCursor = true;
  for (int32_t c = 0; c < Left->ColumnCount(); ++c) {
    TQTblFieldLink column = InputColumn(Left.get(), c);
    column.Hidden = true;
    Columns.push_back(std::move(column));
  }
  if (NoGroupFields) return;
  std::string order;
  for (int32_t i = 0; i < group_fields->Count(); ++i) {
    const TQTblSelectListItem& ref = group_fields->Items[static_cast<size_t>(i)];
    const int32_t before = GroupColumns.Count();
    const int32_t found = FindColumns(ref.FieldName, ref.TableName, true, &GroupColumns, false);
    if (found != 1 || GroupColumns.Count() != before + 1) {
      throw QTblException::Fmt(46, {ref.TableName, ref.FieldName, int64_t{i}, int64_t{found}});
    }
    if (!order.empty()) order += ';';
    order += Left->Columns[static_cast<size_t>(Columns[static_cast<size_t>(GroupColumns[i])].FieldIndex)].Name;
  }
  Left->SetOrderBy(order, "", "");
}

void TQuorAOGroupBy::SetSelectList(std::span<TQTblSelectListItem> items, bool) {
  // Remember the field items before the base moves the expressions out.
  std::vector<std::pair<std::string, std::string>> fields;
  for (const TQTblSelectListItem& item : items) {
    if (!item.IsExpression) fields.emplace_back(item.TableName, item.FieldName);
  }
  TQuorAO::SetSelectList(items, false);
  for (const auto& [table, field] : fields) {
    TtvIntArray found(0, 4, 64);
    if (FindColumns(field, table, false, &found, false) == 0 || found.Count() == 0) {
      throw QTblException::Fmt(48, {table, field});
    }
    if (field == "*") continue;
    if (!GroupColumns.Contains(found[0])) {
      throw QTblException::Fmt(49, {table, field, int64_t{found[0]},
                                    Columns[static_cast<size_t>(found[0])].Name});
    }
  }
}

void TQuorAOGroupBy::StartAggregates() {
  for (TQTblFieldLink& column : Columns) {
    if (column.IsAggregate && column.Expression) column.Expression->StartAggregate();
  }
  if (WhereExpression) WhereExpression->StartAggregate();
}

void TQuorAOGroupBy::AccumulateAggregates() {
  for (TQTblFieldLink& column : Columns) {
    if (column.IsAggregate && column.Expression) column.Expression->Accumulate();
  }
  if (WhereExpression) WhereExpression->Accumulate();
}

void TQuorAOGroupBy::DoFirst() {
  next_row_ = 0;
  at_end_ = false;
  first_step_ = true;
  DoNext();
}

void TQuorAOGroupBy::DoNext() {
  if (at_end_) return;
  if (NoGroupFields) {
    if (!first_step_) {
      at_end_ = true;
      return;
    }
    first_step_ = false;
    StartAggregates();
    for (Left->First(); !Left->Eof(); Left->Next()) AccumulateAggregates();
    Left->First();
    return;
  }
  first_step_ = false;
  NextGroup();
}

void TQuorAOGroupBy::NextGroup() {
  const int32_t count = Left->RecordCount();
  if (next_row_ >= count || !Left->GotoRow(next_row_)) {
    at_end_ = true;
    return;
  }
  TQTblKeyErrors errors{51, 52, {}, {}};
  std::vector<TFieldType> types;
  for (int32_t k = 0; k < GroupColumns.Count(); ++k) {
    types.push_back(Columns[static_cast<size_t>(GroupColumns[k])].DataType);
  }
  auto read = [&] {
    std::vector<TQTblKeyTuple> tuple(1, TQTblKeyTuple(static_cast<size_t>(GroupColumns.Count())));
    for (int32_t k = 0; k < GroupColumns.Count(); ++k) {
      GetColumnValue(tuple[0][static_cast<size_t>(k)], GroupColumns[k], true, true);
    }
    ConvertKeyTuples(tuple, types, errors);
    return std::move(tuple[0]);
  };
  StartAggregates();
  const TQTblKeyTuple group = read();
  AccumulateAggregates();
  int32_t row = next_row_ + 1;
  // A stored input is read row by row in place: only the grouping and
  // aggregate fields are read, no whole record is copied for each row.
  const int32_t stopped = Left->ReadRowsInPlace(row, [&] {
    if (CompareKeyTuples(read(), group, errors) != 0) return false;
    AccumulateAggregates();
    return true;
  });
  if (stopped >= 0) {
    row = stopped;
  } else {
    for (Left->Next(); row < count && !Left->Eof(); Left->Next(), ++row) {
      if (CompareKeyTuples(read(), group, errors) != 0) break;
      AccumulateAggregates();
    }
  }
  // The group row reads the group's last input row.
  Left->GotoRow(row - 1);
  next_row_ = row;
}

}  // namespace vl
