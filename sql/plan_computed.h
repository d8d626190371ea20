// TQuorAOTableExpr: computed columns over one input. It passes the input's
// rows through unchanged; SetSelectList adds the computed columns, which are
// evaluated for each row when the operator is materialised.
//
// Ownership: owns its input (Left).
#pragma once

#include <memory>

#include "sql/plan_operator.h"

namespace vl {

class TQuorAOTableExpr : public TQuorAO {
 public:
  // One hidden column per input column, read through the input.
  explicit TQuorAOTableExpr(std::unique_ptr<TQuorAO> input);

 protected:
  void DoFirst() override { Left->First(); }
  void DoNext() override { Left->Next(); }
  bool DoEof() override { return Left->Eof(); }
  int32_t DoRecordCount() override { return Left->RecordCount(); }
};

}  // namespace vl
