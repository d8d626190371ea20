/*
 * Turns an input ordered by its group columns into one output row per run of equal keys. The
 * constructor requests that order, and SetSelectList then checks the selected fields against the
 * group columns. DoFirst stores the keys as byte images where it can and steps to the first group;
 * from then on DoNext calls NextGroup, which accumulates rows from next_row_ until the key
 * changes. Without group columns, a single step accumulates the whole input. Output columns are
 * read through Left, so its position after a step is part of the result.
 */
#include "sql/plan_group_by.h"

#include <cstring>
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
    // Both the result and the growth are checked, because GroupColumns[i] below must be the column
    // of reference i.
    if (found != 1 || GroupColumns.Count() != before + 1) {
      throw QTblException::Fmt(46, {ref.TableName, ref.FieldName, int64_t{i}, int64_t{found}});
    }
    if (!order.empty()) order += ';';
    // GroupColumns holds positions in this operator's Columns; FieldIndex leads on to the input's
    // own column, whose name the order list needs. Grouping by a and b gives "a;b".
    order += Left->Columns[static_cast<size_t>(Columns[static_cast<size_t>(GroupColumns[i])].FieldIndex)].Name;
  }
  // NextGroup ends a group at the first differing row, so equal keys must be adjacent or one group
  // would come out in several pieces.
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
    // Column positions are compared, not names, so a field passes with or without its table name
    // as long as it finds the same column.
    if (!GroupColumns.Contains(found[0])) {
      throw QTblException::Fmt(49, {table, field, int64_t{found[0]},
                                    Columns[static_cast<size_t>(found[0])].Name});
    }
  }
}

// Must run before a group's first row is accumulated, or the totals of the previous group would
// carry over.
void TQuorAOGroupBy::StartAggregates() {
  for (TQTblFieldLink& column : Columns) {
    if (column.IsAggregate && column.Expression) column.Expression->StartAggregate();
  }
  if (WhereExpression) WhereExpression->StartAggregate();
}

// Adds the row Left currently gives, so Left must stand on that row or be reading it in place.
void TQuorAOGroupBy::AccumulateAggregates() {
  for (TQTblFieldLink& column : Columns) {
    if (column.IsAggregate && column.Expression) column.Expression->Accumulate();
  }
  if (WhereExpression) WhereExpression->Accumulate();
}

void TQuorAOGroupBy::DoFirst() {
  // The state is reset before DoNext, which returns at once while at_end_ is set, as it is
  // initially.
  next_row_ = 0;
  at_end_ = false;
  first_step_ = true;
  if (!NoGroupFields) ReadKeyImages();
  DoNext();
}

namespace {

// The types the group values are compared in: their columns' own.
std::vector<TFieldType> GroupTypes(const TQuorAO& op, const TtvIntArray& group_columns) {
  std::vector<TFieldType> types;
  for (int32_t k = 0; k < group_columns.Count(); ++k)
    types.push_back(op.Columns[static_cast<size_t>(group_columns[k])].DataType);
  return types;
}

template <class T>
void PutBytes(std::vector<uint8_t>& out, const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// Copies the bytes instead of casting the pointer, since a value may be unaligned: the type of the
// first value starts one byte in, after the null flag.
template <class T>
T GetBytes(const uint8_t*& at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

}  // namespace

void TQuorAOGroupBy::ReadKeyImages() {
  key_images_.clear();
  key_image_starts_.clear();
  const int32_t count = Left->RecordCount();
  // A lone row has nothing to be compared with. The empty start list makes NextGroup read keys
  // directly.
  if (count < 2) return;
  const TQTblKeyErrors errors{51, 52, {}, {}};
  const std::vector<TFieldType> types = GroupTypes(*this, GroupColumns);
  std::vector<TQTblKeyTuple> tuple(1, TQTblKeyTuple(static_cast<size_t>(GroupColumns.Count())));
  std::vector<size_t> starts(static_cast<size_t>(count) + 1, 0);
  std::vector<size_t> lengths(static_cast<size_t>(count), 0);
  std::vector<uint8_t> images;  // in record order, placed in row order below
  const bool read_all = Left->ReadRowsInRecordOrder([&](int32_t row) {
    for (int32_t k = 0; k < GroupColumns.Count(); ++k)
      GetColumnValue(tuple[0][static_cast<size_t>(k)], GroupColumns[k], true, true);
    // Converting before storing lets NextGroup compare images with keys that went through the same
    // conversion.
    ConvertKeyTuples(tuple, types, errors);
    const size_t start = images.size();
    for (const TQTblValue& value : tuple[0]) {
      const bool null = value.IsNull();
      // Nulls also store a type and a size, so one layout serves all values: a 4-byte value takes
      // 1 + 4 + 4 + 4 = 13 bytes, a null 9.
      images.push_back(null ? 1 : 0);
      PutBytes(images, static_cast<int32_t>(value.FieldType()));
      const int32_t size = null ? 0 : value.Size();
      PutBytes(images, size);
      if (size > 0) images.insert(images.end(), value.Data(), value.Data() + size);
    }
    starts[static_cast<size_t>(row)] = start;
    lengths[static_cast<size_t>(row)] = images.size() - start;
  });
  // key_image_starts_ is still empty here, so a partial read is never used.
  if (!read_all) return;
  key_images_.reserve(images.size());
  // Suppose row 1 was read first with 13 bytes, then row 0 with 9: starts goes from {13, 0} to {0,
  // 9} and the end entry becomes 22. The old start is saved in from before its slot is
  // overwritten.
  for (int32_t row = 0; row < count; ++row) {
    const size_t from = starts[static_cast<size_t>(row)];
    starts[static_cast<size_t>(row)] = key_images_.size();
    key_images_.insert(key_images_.end(), images.begin() + static_cast<std::ptrdiff_t>(from),
                       images.begin() + static_cast<std::ptrdiff_t>(from + lengths[static_cast<size_t>(row)]));
  }
  starts[static_cast<size_t>(count)] = key_images_.size();
  key_image_starts_ = std::move(starts);
}

// Must read the fields in exactly the order and widths ReadKeyImages wrote them.
void TQuorAOGroupBy::KeyOfRow(int32_t row, TQTblKeyTuple& tuple) const {
  const uint8_t* at = key_images_.data() + key_image_starts_[static_cast<size_t>(row)];
  tuple.resize(static_cast<size_t>(GroupColumns.Count()));
  for (TQTblValue& value : tuple) {
    const bool null = *at++ != 0;
    const auto type = static_cast<TFieldType>(GetBytes<int32_t>(at));
    const auto size = GetBytes<int32_t>(at);
    if (null) {
      ValueSetNull(value, type);
    } else {
      ValueSetData(value, type, std::span<const uint8_t>(at, static_cast<size_t>(size)));
    }
    at += size;
  }
}

void TQuorAOGroupBy::DoNext() {
  if (at_end_) return;
  if (NoGroupFields) {
    // The single row of totals was given by the first step, so a second step ends the result.
    if (!first_step_) {
      at_end_ = true;
      return;
    }
    first_step_ = false;
    StartAggregates();
    for (Left->First(); !Left->Eof(); Left->Next()) AccumulateAggregates();
    // The loop left Left past its last row; going back lets columns be read from the first row, if
    // there is one.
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
  const std::vector<TFieldType> types = GroupTypes(*this, GroupColumns);
  // Reads the key of the row Left gives at that moment; it takes no row number, so the caller must
  // have positioned Left.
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
  // Whether a row belongs to the group: its values compared with the
  // group's first row's. With the rows' images at hand no record is read
  // for it; a row whose image equals the first row's compares as the first
  // row with itself.
  const bool imaged = key_image_starts_.size() == static_cast<size_t>(count) + 1;
  const int32_t first = next_row_;
  int self_compare = 2;  // not yet compared
  TQTblKeyTuple other;
  auto in_group = [&](int32_t at) {
    if (!imaged) return CompareKeyTuples(read(), group, errors) == 0;
    const size_t a = key_image_starts_[static_cast<size_t>(at)];
    const size_t a_end = key_image_starts_[static_cast<size_t>(at) + 1];
    const size_t f = key_image_starts_[static_cast<size_t>(first)];
    const size_t f_end = key_image_starts_[static_cast<size_t>(first) + 1];
    if (a_end - a == f_end - f &&
        std::memcmp(key_images_.data() + a, key_images_.data() + f, a_end - a) == 0) {
      // Kept for the rest of the group, so further rows with identical bytes cost one memcmp each.
      if (self_compare == 2) self_compare = CompareKeyTuples(group, group, errors);
      return self_compare == 0;
    }
    // Different bytes do not prove a different group: a null and an empty string differ in their
    // flag but compare equal, so the values decide.
    KeyOfRow(at, other);
    return CompareKeyTuples(other, group, errors) == 0;
  };
  int32_t row = next_row_ + 1;
  // A stored input is read row by row in place: only the grouping and
  // aggregate fields are read, no whole record is copied for each row.
  int32_t at = row;
  // Returning false stops at the row without accumulating it. A negative result selects the cursor
  // loop below, which goes on from the group's first row.
  const int32_t stopped = Left->ReadRowsInPlace(row, [&] {
    if (!in_group(at)) return false;
    AccumulateAggregates();
    ++at;
    return true;
  });
  if (stopped >= 0) {
    row = stopped;
  } else {
    for (Left->Next(); row < count && !Left->Eof(); Left->Next(), ++row) {
      if (!in_group(row)) break;
      AccumulateAggregates();
    }
  }
  // The group row reads the group's last input row.
  Left->GotoRow(row - 1);
  // The differing row opens the next group. If rows 3 and 4 are equal and row 5 differs, row is 5,
  // Left returns to row 4 and the next call starts at 5.
  next_row_ = row;
}

}  // namespace vl
