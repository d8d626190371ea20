#include "sql/plan_computed.h"

#include <utility>

namespace vl {

TQuorAOTableExpr::TQuorAOTableExpr(std::unique_ptr<TQuorAO> input)
    : TQuorAO(std::move(input), nullptr, {}, {}) {
  for (int32_t c = 0; c < Left->ColumnCount(); ++c) {
    TQTblFieldLink column = InputColumn(Left.get(), c);
    column.Hidden = true;
    Columns.push_back(std::move(column));
  }
}

}  // namespace vl
