// TQuorAOJoin: joins two plan operators. A cross join pairs every left row
// with every right row, left-major. Inner, left, right and full outer joins
// match rows on equality of one or more key column pairs: each input is
// ordered by its keys, both sides' keys are brought to the pair's common
// type and ordered in it (so a text key meeting a number is ordered as a
// number on both sides), and the join walks both sides once.
//
// Rows: every left row paired with every right row of equal keys that the
// ON condition (SetOnExpression) accepts; null keys never match. Left and
// full joins add every left row without an accepted partner once, with null
// right columns; right and full joins likewise every right row. The join's
// WhereExpression filters the joined rows afterwards; it never decides
// which rows match, so conditions of an outer join's ON clause that are not
// keys belong in SetOnExpression, and only WHERE conditions in
// SetWhereExpression.
//
// Order: ascending by key; rows with null keys first; for one key, the left
// rows in their order, each followed by its accepted right rows in their
// order (or by nulls when it has none), then the key's right rows that no
// left row accepted; where a left and a right row hold keys that are equal
// but null, the right row first.
//
// Reading: a stored side whose join key leads its index, facing a side of
// far fewer rows, is not read whole: only the records of the index
// stretches of the other side's keys are read (plan_join_lookup.h). That
// gives the same rows in the same order, and is used only where the rows of
// that side without a partner are not kept (an inner join, or the side that
// a left or right join drops).
//
// Ownership: owns Left, Right and the ON condition.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sql/plan_operator.h"
#include "sql/plan_row_keys.h"

namespace vl {

enum TQTblJoinKind : uint8_t { jkCross = 0, jkInner = 1, jkLeft = 2, jkRight = 3, jkFull = 4 };

class TQuorAOJoin : public TQuorAO {
 public:
  // left_fields and right_fields are key references paired by position
  // (ignored for cross and natural joins; the caller keeps them). A natural
  // join pairs the columns of equal names. QTblException 6 or 23 for lists
  // of different lengths, 20 or 21 for a reference that does not name
  // exactly one column, 22 for an inner or outer join without any key pair,
  // 27 for a pair of columns of the same input.
  TQuorAOJoin(std::unique_ptr<TQuorAO> left, std::unique_ptr<TQuorAO> right, TQTblJoinKind kind,
              bool natural, const TQTblFields* left_fields, const TQTblFields* right_fields);
  ~TQuorAOJoin() override;

  // Conditions that decide, beyond the keys, whether a left and a right row
  // match (an outer join's ON clause). Joined to earlier ones with AND.
  void SetOnExpression(std::unique_ptr<TQTblExpression> expression);

  bool IsOuterJoin() const override { return IsOuter; }
  void Execute(bool for_query) override;

  bool IsCross = false;
  bool IsInner = false;
  bool IsOuter = false;
  TQTblJoinKind JoinKind = jkCross;
  TtvIntArray LeftKeys{0, 4, 64};
  TtvIntArray RightKeys{0, 4, 64};
  std::unique_ptr<TQTblExpression> OnExpression;
  // False: every input is read whole, as when no index serves (the rows
  // and their order are the same either way).
  bool IndexLookups = true;
  // Whether the last run found a stored input's rows through its index.
  bool LookedUp() const { return looked_up_; }

 protected:
  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override;
  int32_t DoRecordCount() override;

 private:
  bool KeepsLeft() const { return JoinKind == jkLeft || JoinKind == jkFull; }
  bool KeepsRight() const { return JoinKind == jkRight || JoinKind == jkFull; }
  // The rows of the keyed join as (left row, right row), -1 for a null side.
  void BuildPairs();
  // The stored input whose rows are found through its index for the other
  // input's keys, or nullptr when both are read whole. types: the key
  // pairs' common types.
  TQuorAO* LookupSide(const std::vector<TFieldType>& types);
  // Narrows the visible rows of the stored input `side` to those that can
  // match the other input's key tuples (taken in the order other_order).
  void NarrowToKeys(TQuorAO& side, const TtvIntArray& side_keys, const TQTblKeyRows& other_tuples,
                    const std::vector<int32_t>& other_order);
  // Whether the ON condition accepts the pair the inputs stand on.
  bool OnAccepts();
  // Positions the inputs on pair `index`.
  void Position(size_t index);
  // Places an input on a row: its fields are then read where the row's
  // record is stored when in_place_ holds, else the input's cursor moves.
  void Place(TQuorAO& input, int32_t row);
  // Returns both inputs to reading their cursors' rows.
  void EndInPlaceReads();

  std::vector<std::pair<int32_t, int32_t>> pairs_;
  size_t pair_ = 0;
  int32_t left_rows_ = 0;
  int32_t right_rows_ = 0;
  int32_t cross_left_ = 0;
  int32_t cross_right_ = 0;
  bool at_end_ = true;
  bool looked_up_ = false;
  // The pairs' rows are read in place: two inputs on different tables (a
  // record read on one side cannot move the other side's stored record)
  // and no computed column.
  bool in_place_ = false;
};

}  // namespace vl
