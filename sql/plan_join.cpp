#include "sql/plan_join.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

#include "base/tbl_exception.h"
#include "engine/data_manager.h"
#include "engine/quor_table.h"
#include "platform/text.h"
#include "sql/expr_node_boolean.h"
#include "sql/expression.h"
#include "sql/plan_join_lookup.h"
#include "sql/plan_row_keys.h"

namespace vl {

TQuorAOJoin::TQuorAOJoin(std::unique_ptr<TQuorAO> left, std::unique_ptr<TQuorAO> right,
                         TQTblJoinKind kind, bool natural, const TQTblFields* left_fields,
                         const TQTblFields* right_fields)
    : TQuorAO(std::move(left), std::move(right), {}, {}), JoinKind(kind) {
  IsCross = kind == jkCross;
  IsInner = kind == jkInner;
  IsOuter = kind == jkLeft || kind == jkRight || kind == jkFull;
  const int32_t left_count = left_fields != nullptr ? left_fields->Count() : 0;
  const int32_t right_count = right_fields != nullptr ? right_fields->Count() : 0;
  if (!IsCross && !natural && left_count != right_count) {
    throw QTblException::Fmt(6, {int64_t{left_count}, int64_t{right_count}});
  }
  for (TQuorAO* input : {Left.get(), Right.get()}) {
    for (int32_t c = 0; c < input->ColumnCount(); ++c) Columns.push_back(InputColumn(input, c));
  }
  const int32_t left_columns = Left->ColumnCount();
  if (IsCross) {
    MakeColumnNames();
    return;
  }
  if (natural) {
    for (int32_t r = left_columns; r < ColumnCount(); ++r) {
      for (int32_t l = 0; l < left_columns; ++l) {
        TQTblFieldLink& lc = Columns[static_cast<size_t>(l)];
        TQTblFieldLink& rc = Columns[static_cast<size_t>(r)];
        if (!SameText(lc.Name, rc.Name)) continue;
        LeftKeys.Append(l);
        RightKeys.Append(r);
        lc.Hidden = false;
        rc.Hidden = false;
        Left->FindColumns(lc.Name, "", true, nullptr, false);
        Right->FindColumns(rc.Name, "", true, nullptr, false);
      }
    }
  } else {
    // Each reference must name exactly one column of the join.
    auto resolve = [&](const TQTblFields* refs, int32_t count, TtvIntArray& keys, int32_t code) {
      for (int32_t i = 0; i < count; ++i) {
        const TQTblSelectListItem& ref = refs->Items[static_cast<size_t>(i)];
        const int32_t before = keys.Count();
        const int32_t found = FindColumns(ref.FieldName, ref.TableName, true, &keys, false);
        if (found != 1 || keys.Count() != before + 1) {
          throw QTblException::Fmt(code, {ref.TableName, ref.FieldName, int64_t{i}, int64_t{found}});
        }
      }
    };
    resolve(left_fields, left_count, LeftKeys, 20);
    resolve(right_fields, right_count, RightKeys, 21);
  }
  if (LeftKeys.Count() != RightKeys.Count()) {
    throw QTblException::Fmt(23, {int64_t{LeftKeys.Count()}, int64_t{RightKeys.Count()}});
  }
  if (LeftKeys.Count() == 0) throw QTblException::Fmt(22, {int64_t{0}});
  std::string left_order, right_order;
  for (int32_t k = 0; k < LeftKeys.Count(); ++k) {
    int32_t l = LeftKeys[k];
    int32_t r = RightKeys[k];
    const bool l_left = l < left_columns;
    const bool r_left = r < left_columns;
    if (l_left == r_left) {
      throw QTblException::Fmt(27, {Columns[static_cast<size_t>(l)].Name,
                                    Columns[static_cast<size_t>(r)].Name, int64_t{l}, int64_t{r}});
    }
    if (!l_left) {
      std::swap(l, r);
      LeftKeys[k] = l;
      RightKeys[k] = r;
    }
    // Field lists are ";"-joined as ORDER BY joins them: a stored index on
    // the keys then matches, instead of a temporary one built every run.
    if (!left_order.empty()) left_order += ';';
    left_order += Left->Columns[static_cast<size_t>(Columns[static_cast<size_t>(l)].FieldIndex)].Name;
    if (!right_order.empty()) right_order += ';';
    right_order += Right->Columns[static_cast<size_t>(Columns[static_cast<size_t>(r)].FieldIndex)].Name;
  }
  Left->SetOrderBy(left_order, "", "");
  Right->SetOrderBy(right_order, "", "");
  MakeColumnNames();
}

TQuorAOJoin::~TQuorAOJoin() = default;

void TQuorAOJoin::SetOnExpression(std::unique_ptr<TQTblExpression> expression) {
  if (!expression || expression->IsEmpty()) return;
  if (!OnExpression || OnExpression->IsEmpty()) {
    OnExpression = std::move(expression);
    return;
  }
  TQTblExprNodePtr& root = OnExpression->Root;
  if (!IsAndNode(root.get())) root = std::make_unique<TQTblExprNodeBoolean>(ncAnd, std::move(root));
  root->AddChild(std::move(expression->Root));
}

void TQuorAOJoin::Execute(bool for_query) {
  if (OnExpression) OnExpression->Bind(this);
  TQuorAO::Execute(for_query);
  OnExpression.reset();
}

bool TQuorAOJoin::OnAccepts() {
  return !OnExpression || OnExpression->IsEmpty() || ConditionHolds(*OnExpression);
}

void TQuorAOJoin::Position(size_t index) {
  const auto [l, r] = pairs_[index];
  LeftIsNull = l < 0;
  RightIsNull = r < 0;
  if (l >= 0) Place(*Left, l);
  if (r >= 0) Place(*Right, r);
}

void TQuorAOJoin::Place(TQuorAO& input, int32_t row) {
  // The output rows are read field by field, once each: moving a cursor
  // would copy every record whole into its buffers first.
  if (in_place_ && input.ResultTable->ReadAtPosition(row)) return;
  input.ResultTable->EndPositionReads();
  input.GotoRow(row);
}

void TQuorAOJoin::EndInPlaceReads() {
  if (!in_place_) return;
  in_place_ = false;
  for (TQuorAO* input : {Left.get(), Right.get()}) {
    if (input != nullptr && input->ResultTable != nullptr) input->ResultTable->EndPositionReads();
  }
}

void TQuorAOJoin::BuildPairs() {
  pairs_.clear();
  TQTblKeyErrors errors{26, 29, {}, {}};
  std::vector<TFieldType> left_types, right_types;
  for (int32_t k = 0; k < LeftKeys.Count(); ++k) {
    const TQTblFieldLink& l = Columns[static_cast<size_t>(LeftKeys[k])];
    const TQTblFieldLink& r = Columns[static_cast<size_t>(RightKeys[k])];
    errors.left_names.push_back(l.Name);
    errors.right_names.push_back(r.Name);
    left_types.push_back(l.DataType);
    right_types.push_back(r.DataType);
  }
  const std::vector<TFieldType> types = KeyCommonTypes(left_types, right_types, errors);
  // The key tuples of one side, read in the side's order.
  auto read = [&](TQuorAO& input, const TtvIntArray& keys) {
    TQTblKeyRows tuples(static_cast<size_t>(keys.Count()));
    tuples.Reserve(static_cast<size_t>(std::max(0, input.RecordCount())));
    std::vector<int32_t> columns;
    for (int32_t k = 0; k < keys.Count(); ++k) {
      columns.push_back(Columns[static_cast<size_t>(keys[k])].FieldIndex);
    }
    auto add = [&] {
      const std::span<TQTblValue> tuple = tuples.AddRow();
      for (size_t k = 0; k < columns.size(); ++k) {
        // Borrowed where it is stored, and taken over at once in the
        // common type: one copy of the bytes, made before anything else
        // is read.
        TQTblValue& value = tuple[k];
        input.GetColumnValue(value, columns[k], true, false);
        ConvertKeyValue(value, types[k], errors, k);
        if (value.DataIsRef()) value = TQTblValue(value);
      }
      return true;
    };
    // A stored side gives its keys in place, without a record copy per row.
    if (input.ReadRowsInPlace(0, add) < 0) {
      tuples.Clear();
      for (input.First(); !input.Eof(); input.Next()) add();
    }
    return tuples;
  };
  // A stored side facing far fewer rows is read only where the other
  // side's keys can match; the other side is read first for its keys.
  TQuorAO* lookup = LookupSide(types);
  TQTblKeyRows left, right;
  std::vector<int32_t> left_order, right_order;
  // A side read through an index on its keys mostly comes in key order
  // already: one pass tells, instead of a sort.
  auto sorted = [&](const TQTblKeyRows& tuples) {
    for (size_t k = 1; k < tuples.Count(); ++k) {
      if (CompareKeyTuples(tuples[k - 1], tuples[k], errors) > 0) {
        return SortedKeyRows(tuples, errors);
      }
    }
    std::vector<int32_t> rows(tuples.Count());
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
  };
  auto read_left = [&] {
    left = read(*Left, LeftKeys);
    left_order = sorted(left);
  };
  auto read_right = [&] {
    right = read(*Right, RightKeys);
    right_order = sorted(right);
  };
  if (lookup == Right.get()) {
    read_left();
    NarrowToKeys(*Right, RightKeys, left, left_order);
    read_right();
  } else if (lookup == Left.get()) {
    read_right();
    NarrowToKeys(*Left, LeftKeys, right, right_order);
    read_left();
  } else {
    read_left();
    read_right();
  }

  size_t i = 0, j = 0;
  while (i < left_order.size() || j < right_order.size()) {
    if (j == right_order.size()) {
      if (KeepsLeft()) pairs_.emplace_back(left_order[i], -1);
      ++i;
      continue;
    }
    if (i == left_order.size()) {
      if (KeepsRight()) pairs_.emplace_back(-1, right_order[j]);
      ++j;
      continue;
    }
    const TQTblKeyView lt = left[static_cast<size_t>(left_order[i])];
    const TQTblKeyView rt = right[static_cast<size_t>(right_order[j])];
    const int c = CompareKeyTuples(lt, rt, errors);
    if (c < 0) {
      if (KeepsLeft()) pairs_.emplace_back(left_order[i], -1);
      ++i;
      continue;
    }
    if (c > 0 || KeyTupleHasNull(rt)) {
      // Equal keys holding a null never match: the right row comes first.
      if (KeepsRight()) pairs_.emplace_back(-1, right_order[j]);
      ++j;
      continue;
    }
    // A group of equal keys on both sides.
    size_t i_end = i + 1, j_end = j + 1;
    while (i_end < left_order.size() &&
           CompareKeyTuples(left[static_cast<size_t>(left_order[i_end])], lt, errors) == 0) {
      ++i_end;
    }
    while (j_end < right_order.size() &&
           CompareKeyTuples(right[static_cast<size_t>(right_order[j_end])], rt, errors) == 0) {
      ++j_end;
    }
    std::vector<bool> right_matched(j_end - j, false);
    for (size_t a = i; a < i_end; ++a) {
      bool matched = false;
      for (size_t b = j; b < j_end; ++b) {
        bool accepted = true;
        if (OnExpression && !OnExpression->IsEmpty()) {
          LeftIsNull = false;
          RightIsNull = false;
          Left->GotoRow(left_order[a]);
          Right->GotoRow(right_order[b]);
          accepted = OnAccepts();
        }
        if (!accepted) continue;
        matched = true;
        right_matched[b - j] = true;
        pairs_.emplace_back(left_order[a], right_order[b]);
      }
      if (!matched && KeepsLeft()) pairs_.emplace_back(left_order[a], -1);
    }
    for (size_t b = j; b < j_end; ++b) {
      if (!right_matched[b - j] && KeepsRight()) pairs_.emplace_back(-1, right_order[b]);
    }
    i = i_end;
    j = j_end;
  }
}

namespace {

// How many times as many rows the stored side must show as the other side
// has, for index searches (a few per key) to beat reading and sorting every
// row of it.
constexpr int64_t kLookupFactor = 4;

// The field of a stored input that join column `column` of the input
// reads, or -1.
int32_t StoredField(TQuorAO& input, int32_t column) {
  if (!input.IsBaseTable || !input.Materialized || input.ResultTable == nullptr ||
      column < 0 || column >= input.ColumnCount()) {
    return -1;
  }
  const TQTblFieldLink& link = input.Columns[static_cast<size_t>(column)];
  if (link.Table != input.ResultTable.get() || link.IsExpression) return -1;
  return link.FieldIndex;
}

}  // namespace

TQuorAO* TQuorAOJoin::LookupSide(const std::vector<TFieldType>& types) {
  if (!IndexLookups || IsCross || LeftKeys.Count() == 0 || types.empty()) return nullptr;
  // A side whose rows without a partner are kept must be read whole.
  auto fits = [&](TQuorAO& side, const TtvIntArray& keys, TQuorAO& other) {
    const int32_t field =
        StoredField(side, Columns[static_cast<size_t>(keys[0])].FieldIndex);
    TQuorDataManager* manager = field >= 0 ? side.ResultTable->DataManager() : nullptr;
    if (manager == nullptr || field >= manager->Layout().FieldCount() ||
        !IndexLookupFits(manager->Layout().FieldType(field), types[0])) {
      return false;
    }
    return int64_t{other.RecordCount()} * kLookupFactor <= int64_t{side.RecordCount()};
  };
  if (!KeepsRight() && fits(*Right, RightKeys, *Left)) return Right.get();
  if (!KeepsLeft() && fits(*Left, LeftKeys, *Right)) return Left.get();
  return nullptr;
}

void TQuorAOJoin::NarrowToKeys(TQuorAO& side, const TtvIntArray& side_keys,
                               const TQTblKeyRows& other_tuples,
                               const std::vector<int32_t>& other_order) {
  const int32_t field = StoredField(side, Columns[static_cast<size_t>(side_keys[0])].FieldIndex);
  std::vector<const TQTblValue*> keys;
  keys.reserve(other_order.size());
  for (const int32_t row : other_order) {
    const TQTblKeyView tuple = other_tuples[static_cast<size_t>(row)];
    if (!tuple.empty() && !tuple[0].IsNull()) keys.push_back(&tuple[0]);
  }
  std::vector<int32_t> records;
  if (!IndexLookupRecords(*side.ResultTable, field, keys, records)) return;
  side.ResultTable->SetVisibleRecords(records);
  looked_up_ = true;
  // The cursor stood on a row of the old list: it is placed again, so that
  // moving to a row reads that row's record.
  side.First();
}

void TQuorAOJoin::DoFirst() {
  LeftIsNull = false;
  RightIsNull = false;
  if (IsCross) {
    left_rows_ = Left->RecordCount();
    right_rows_ = Right->RecordCount();
    cross_left_ = 0;
    cross_right_ = 0;
    at_end_ = left_rows_ == 0 || right_rows_ == 0;
    if (!at_end_) {
      Left->GotoRow(0);
      Right->GotoRow(0);
    }
    return;
  }
  EndInPlaceReads();
  BuildPairs();
  pair_ = 0;
  at_end_ = pairs_.empty();
  TQuorDataManager* left_table =
      Left->Materialized ? Left->ResultTable->DataManager() : nullptr;
  TQuorDataManager* right_table =
      Right->Materialized ? Right->ResultTable->DataManager() : nullptr;
  // A computed column may run a query of its own while a row's values are
  // read, and values read in place borrow the stored records' bytes: the
  // cursors move then, and the values borrow their buffers instead.
  const bool computed = std::any_of(Columns.begin(), Columns.end(),
                                    [](const TQTblFieldLink& c) { return c.IsExpression; });
  in_place_ = left_table != nullptr && right_table != nullptr && left_table != right_table &&
              !computed;
  if (!at_end_) Position(0);
}

void TQuorAOJoin::DoNext() {
  if (at_end_) return;
  if (IsCross) {
    if (++cross_right_ == right_rows_) {
      cross_right_ = 0;
      if (++cross_left_ == left_rows_) {
        at_end_ = true;
        return;
      }
      Left->GotoRow(cross_left_);
    }
    Right->GotoRow(cross_right_);
    return;
  }
  if (++pair_ >= pairs_.size()) {
    at_end_ = true;
    EndInPlaceReads();
    return;
  }
  Position(pair_);
}

bool TQuorAOJoin::DoEof() { return at_end_; }

int32_t TQuorAOJoin::DoRecordCount() {
  if (Materialized) return ResultTable->RecordCount();
  if (IsCross) {
    const int64_t count = int64_t{Left->RecordCount()} * Right->RecordCount();
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
  }
  return 0;
}

}  // namespace vl
