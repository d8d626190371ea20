/*
 * Produces the rows of UNION, INTERSECT and EXCEPT from two inputs. The constructor executes both
 * inputs and pairs their columns, recording the stored field numbers in LeftFields and
 * RightFields. UNION then streams the left rows followed by the right ones, repointing the columns
 * at the right table when the left is used up. The other kinds compute a list of left row numbers
 * in BuildRows, and the cursor jumps along that list. Duplicates are not removed by the cursor:
 * DistinctFields only names the columns for the result table to do it.
 */
#include "sql/plan_set_operation.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/tbl_exception.h"
#include "base/value_types.h"
#include "engine/field_header.h"
#include "engine/quor_table.h"
#include "platform/text.h"

namespace vl {

namespace {

// Characters that a value of the type needs as text.
int32_t TextWidth(TFieldType type, int32_t size) {
  // The widths leave room for the longest value including its sign: -32768 takes 6 characters,
  // -2147483648 takes 11 and the lowest 64-bit integer 20.
  switch (type) {
    case ftString:
    case ftWideString:
      return size;
    case ftSmallint:
    case ftWord:
      return 6;
    case ftInteger:
    case ftAutoInc:
      return 11;
    case ftLargeint:
      return 20;
    case ftBoolean:
      return 5;
    case ftDate:
      return 10;
    case ftTime:
      return 12;
    case ftDateTime:
      return 23;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return 24;
    default:
      return size;
  }
}

// One shown field of an input's result table.
struct Shown {
  std::string name;
  TFieldType type;
  int32_t size;
  int32_t stored;  // the stored field number behind it
};

std::vector<Shown> ShownFields(TQuorTable& table) {
  std::vector<Shown> fields;
  TFieldDefs& defs = table.FieldDefs();
  const std::vector<int32_t>& map = table.ColumnMap();
  for (int i = 0; i < defs.Count(); ++i) {
    int32_t stored = i;
    // With a column selection the shown position differs from the stored one: a map of 2, 0 puts
    // stored field 2 at position 0. Cursor reads need the stored number.
    if (table.ColumnsSelected() && static_cast<size_t>(i) < map.size()) stored = map[static_cast<size_t>(i)];
    fields.push_back({defs[i].Name(), defs[i].DataType(), defs[i].Size(), stored});
  }
  return fields;
}

// Ignores case and returns the first match; -1 makes the constructor drop the pair.
int FindShown(const std::vector<Shown>& fields, std::string_view name) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (SameText(fields[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

TQuorAOUnion::TQuorAOUnion(std::unique_ptr<TQuorAO> left, std::unique_ptr<TQuorAO> right,
                           TQTblUnionKind kind, bool corresponding, bool distinct,
                           const TQTblFields* corresponding_fields)
    : TQuorAO(std::move(left), std::move(right), {}, {}), UnionKind(kind) {
  // The pairing below reads field definitions from the result tables, so both inputs have to run
  // now. Passing false makes a base table's ResultTable carry its WHERE and TOP itself.
  Left->Execute(false);
  Right->Execute(false);
  inputs_executed_ = true;
  for (TQuorAO* input : {Left.get(), Right.get()}) {
    input->ResultTable->EndVisibleUpdate(false);
    input->ResultTable->ReselectColumns();
  }
  const std::vector<Shown> left_fields = ShownFields(*Left->ResultTable);
  const std::vector<Shown> right_fields = ShownFields(*Right->ResultTable);
  std::vector<std::pair<int, int>> candidates;
  if (corresponding_fields != nullptr && corresponding_fields->Count() > 0) {
    for (const TQTblSelectListItem& item : corresponding_fields->Items) {
      candidates.emplace_back(FindShown(left_fields, item.FieldName),
                              FindShown(right_fields, item.FieldName));
    }
  } else {
    // For left columns A, B and right columns B, C, CORRESPONDING pairs only B with B, while
    // pairing by position gives A with B and B with C.
    for (size_t i = 0; i < left_fields.size(); ++i) {
      const int r = corresponding ? FindShown(right_fields, left_fields[i].name)
                                  : (i < right_fields.size() ? static_cast<int>(i) : -1);
      candidates.emplace_back(static_cast<int>(i), r);
    }
  }
  const bool ordered = kind != ukUnion;
  for (const auto& [l, r] : candidates) {
    // A pair lacking one side is dropped without an error; only a result with no columns at all
    // raises one, below.
    if (l < 0 || r < 0) continue;
    const Shown& a = left_fields[static_cast<size_t>(l)];
    const Shown& b = right_fields[static_cast<size_t>(r)];
    const TFieldType common = GetCommonType(a.type, b.type);
    if (common == ftUnknown) continue;
    // INTERSECT and EXCEPT compare every pair: a type without an order
    // cannot take part.
    if (ordered && !IsIndexableFieldType(common)) continue;
    TQTblFieldLink column;
    column.Name = a.name;
    column.Alias = a.name;
    column.DataType = common;
    column.Size = std::max(a.size, b.size);
    if (common == ftString || common == ftWideString) {
      // An integer paired with a string of 5 becomes text of max(11, 5) = 11 characters, so the
      // number still fits.
      column.Size = std::max(TextWidth(a.type, a.size), TextWidth(b.type, b.size));
    }
    column.Table = Left->ResultTable.get();
    column.FieldIndex = a.stored;
    Columns.push_back(std::move(column));
    // Both lists grow together with Columns, so entry c of each belongs to column c; SwitchToRight
    // and DoFirst depend on that.
    LeftFields.Append(a.stored);
    RightFields.Append(b.stored);
    if (distinct && IsIndexableFieldType(common)) {
      if (!DistinctFields.empty()) DistinctFields += ';';
      DistinctFields += a.name;
    }
  }
  if (Columns.empty()) throw QTblException::Fmt(36, {int64_t{0}});
  // Has to come before the distinct list is built, because it may rename columns: two columns A
  // become A and A_1.
  MakeColumnNames();
  if (distinct) {
    // The distinct list names the columns as the result stores them.
    DistinctFields.clear();
    for (const TQTblFieldLink& column : Columns) {
      if (!IsIndexableFieldType(column.DataType)) continue;
      if (!DistinctFields.empty()) DistinctFields += ';';
      DistinctFields += column.Name;
    }
  }
}

// Changes only where the values are read from; names, types and sizes stay those of the pair. The
// right cursor is not moved, so it must already stand on its first row.
void TQuorAOUnion::SwitchToRight() {
  for (int32_t c = 0; c < ColumnCount(); ++c) {
    TQTblFieldLink& column = Columns[static_cast<size_t>(c)];
    column.Table = Right->ResultTable.get();
    column.FieldIndex = RightFields[c];
  }
  reading_left_ = false;
}

void TQuorAOUnion::BuildRows() {
  rows_.clear();
  TQTblKeyErrors errors{38, 39, {}, {}};
  std::vector<TFieldType> left_types, right_types;
  for (const TQTblFieldLink& column : Columns) {
    errors.left_names.push_back(column.Name);
    errors.right_names.push_back(column.Name);
    left_types.push_back(column.DataType);
    right_types.push_back(column.DataType);
  }
  const std::vector<TFieldType> types = KeyCommonTypes(left_types, right_types, errors);
  // Tuples are collected in scan order, so a tuple's index is also the row number that GotoRow
  // gets later.
  auto read = [&](TQuorTable& table, const TtvIntArray& fields) {
    std::vector<TQTblKeyTuple> tuples;
    for (table.First(); !table.Eof(); table.Next()) {
      TQTblKeyTuple tuple(static_cast<size_t>(fields.Count()));
      for (int32_t k = 0; k < fields.Count(); ++k) {
        table.GetFieldValue(tuple[static_cast<size_t>(k)], fields[k], true);
      }
      tuples.push_back(std::move(tuple));
    }
    ConvertKeyTuples(tuples, types, errors);
    return tuples;
  };
  const std::vector<TQTblKeyTuple> left = read(*Left->ResultTable, LeftFields);
  const std::vector<TQTblKeyTuple> right = read(*Right->ResultTable, RightFields);
  const std::vector<int32_t> left_order = SortedKeyRows(left, errors);
  const std::vector<int32_t> right_order = SortedKeyRows(right, errors);
  // Merges the two sorted sides. With left 1, 2, 2, 4 and right 2, 3, INTERSECT keeps 2, 2 and
  // EXCEPT keeps 1, 4. j never moves back, yet it stays on a match so that repeated left rows find
  // it too.
  size_t j = 0;
  for (int32_t l : left_order) {
    const TQTblKeyTuple& tuple = left[static_cast<size_t>(l)];
    int c = 1;
    while (j < right_order.size() &&
           (c = CompareKeyTuples(tuple, right[static_cast<size_t>(right_order[j])], errors)) > 0) {
      ++j;
    }
    const bool equal = j < right_order.size() && c == 0;
    // INTERSECT keeps rows with a match, EXCEPT those without. Nulls match each other here, and
    // the kept rows come out in key order, not in the left input's order.
    if ((UnionKind == ukIntersect) == equal) rows_.push_back(l);
  }
}

void TQuorAOUnion::DoFirst() {
  if (UnionKind == ukUnion) {
    // An earlier pass may have ended on the right table, so the columns are pointed back at the
    // left one.
    if (!reading_left_) {
      for (int32_t c = 0; c < ColumnCount(); ++c) {
        Columns[static_cast<size_t>(c)].Table = Left->ResultTable.get();
        Columns[static_cast<size_t>(c)].FieldIndex = LeftFields[c];
      }
      reading_left_ = true;
    }
    Left->First();
    // Both cursors are set now, since DoEof asks both and SwitchToRight relies on the right one
    // being in place.
    Right->First();
    if (Left->Eof() && !Right->Eof()) SwitchToRight();
    return;
  }
  // Each First reads and sorts both inputs again. This moves the left cursor, so GotoRow has to
  // follow it.
  BuildRows();
  row_ = 0;
  at_end_ = rows_.empty();
  if (!at_end_) Left->GotoRow(rows_[0]);
}

void TQuorAOUnion::DoNext() {
  if (UnionKind == ukUnion) {
    if (reading_left_) {
      Left->Next();
      // The right cursor already stands on its first row; stepping it here would lose that row.
      if (Left->Eof() && !Right->Eof()) SwitchToRight();
    } else {
      Right->Next();
    }
    return;
  }
  if (at_end_) return;
  if (++row_ >= rows_.size()) {
    at_end_ = true;
    return;
  }
  Left->GotoRow(rows_[row_]);
}

bool TQuorAOUnion::DoEof() {
  // The left input stays at its end while the right is read, so the right one then decides.
  if (UnionKind == ukUnion) return Left->Eof() && Right->Eof();
  return at_end_;
}

int32_t TQuorAOUnion::DoRecordCount() {
  // The result is 0 until the rows are materialised, so it does not mean that there are none.
  return Materialized ? ResultTable->RecordCount() : 0;
}

}  // namespace vl
