// TQuorAOGroupBy: groups the rows of its input that hold equal GROUP BY
// values (two nulls, and a null and an empty string, are equal) and gives
// one row per group, in the order of the group values; without a GROUP BY
// list, one row of aggregates over every input row (also over none).
//
// A group row reads its group columns from the group's last input row and
// its aggregate columns from the totals accumulated over the group. The
// conditions set with SetWhereExpression (HAVING) are tested on each group
// row with that group's values: aggregates in them are accumulated over the
// group like the selected ones, whether or not they are selected.
//
// Ownership: owns its input (Left).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sql/plan_operator.h"
#include "sql/plan_row_keys.h"

namespace vl {

class TQuorAOGroupBy : public TQuorAO {
 public:
  // One hidden column per input column. Each GROUP BY reference must name
  // exactly one column (QTblException 46); the input is ordered by them.
  TQuorAOGroupBy(std::unique_ptr<TQuorAO> input, const TQTblFields* group_fields);

  // The base select list without DISTINCT (it has no effect on groups); a
  // field item must name a column (QTblException 48) of the GROUP BY list
  // (49).
  void SetSelectList(std::span<TQTblSelectListItem> items, bool distinct) override;

  bool NoGroupFields = true;
  TtvIntArray GroupColumns{0, 4, 64};

 protected:
  void DoFirst() override;
  void DoNext() override;
  bool DoEof() override { return at_end_; }
  int32_t DoRecordCount() override { return Left->RecordCount(); }

 private:
  void StartAggregates();
  void AccumulateAggregates();
  // Reads the next group from input row next_row_ on.
  void NextGroup();
  // The group values of every input row, read in the order of the records
  // that hold the rows (the input's order scatters them over the table),
  // into key_images_; left empty when the input is not a stored table.
  void ReadKeyImages();
  // The group values of an input row, from its image.
  void KeyOfRow(int32_t row, TQTblKeyTuple& tuple) const;

  int32_t next_row_ = 0;
  // Each input row's group values after conversion to their columns' types,
  // one after another (per value: null flag, type, size, bytes), and where
  // each row's image starts (one more entry than rows).
  std::vector<uint8_t> key_images_;
  std::vector<size_t> key_image_starts_;
  bool at_end_ = true;
  bool first_step_ = true;
};

}  // namespace vl
