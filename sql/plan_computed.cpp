/*
 * Sets up a pass-through operator whose columns start as hidden links, by position, to the columns
 * of the input it owns.
 */
#include "sql/plan_computed.h"

#include <utility>

namespace vl {

TQuorAOTableExpr::TQuorAOTableExpr(std::unique_ptr<TQuorAO> input)
    : TQuorAO(std::move(input), nullptr, {}, {}) {
  for (int32_t c = 0; c < Left->ColumnCount(); ++c) {
    const TQTblFieldLink& source = Left->Columns[static_cast<size_t>(c)];
    TQTblFieldLink column;
    column.Name = source.Name;
    column.DataType = source.DataType;
    column.Size = source.Size;
    // A column the input computes is still a plain field here, read from Left at FieldIndex c.
    column.IsExpression = false;
    column.IsAggregate = source.IsAggregate;
    column.Operator = Left.get();
    column.FieldIndex = c;
    column.Hidden = true;
    Columns.push_back(std::move(column));
  }
}

}  // namespace vl
