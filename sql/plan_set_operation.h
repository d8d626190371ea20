// TQuorAOUnion: UNION, INTERSECT and EXCEPT of two complete query plans
// (each with its own select list, WHERE, ORDER BY and TOP). The inputs run
// when the operator is built; their shown fields are then paired by
// position, by name (CORRESPONDING) or by a list of names (CORRESPONDING
// BY), and a pair is kept when its two types have a common type.
//
// Each output column takes the pair's common type and a size that holds the
// values of both sides (a number meeting text gets room for its text), so a
// right-side value is converted, never copied as bytes of another type.
//
// Rows: UNION every left row, then every right row (ALL), or the distinct
// ones. INTERSECT every left row equal to some right row, EXCEPT every left
// row equal to none (with ALL left duplicates stay; two nulls are equal),
// both in the order of the paired values, compared and ordered in their
// common type on both sides. With an empty right input EXCEPT gives every
// left row and INTERSECT none; with an empty left input both give none.
// Without ALL the result's distinct field list removes repeated rows.
//
// Ownership: owns both inputs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/plan_operator.h"
#include "sql/plan_row_keys.h"

namespace vl {

enum TQTblUnionKind : uint8_t { ukUnion = 0, ukIntersect = 1, ukExcept = 2 };

class TQuorAOUnion : public TQuorAO {
 public:
  // QTblException 36 when no pair is kept.
  TQuorAOUnion(std::unique_ptr<TQuorAO> left, std::unique_ptr<TQuorAO> right, TQTblUnionKind kind,
               bool corresponding, bool distinct, const TQTblFields* corresponding_fields);

  TQTblUnionKind UnionKind = ukUnion;
  // Stored field numbers of the paired fields in the left and the right
  // result table, paired by position.
  TtvIntArray LeftFields{0, 4, 64};
  TtvIntArray RightFields{0, 4, 64};

 protected:
  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override;
  int32_t DoRecordCount() override;

 private:
  // Every column reads the right result from here on.
  void SwitchToRight();
  // The left rows of INTERSECT or EXCEPT, in the order of their values.
  void BuildRows();

  bool reading_left_ = true;
  std::vector<int32_t> rows_;  // INTERSECT, EXCEPT
  size_t row_ = 0;
  bool at_end_ = true;
};

}  // namespace vl
