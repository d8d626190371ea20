#include "sql/expr_node_system.h"

#include "platform/exception.h"

namespace vl {

const TQTblValue& TQTblExprNodeSystem::Evaluate(TQuorExprDataset* dataset) {
  if (Operator == nullptr && dataset == nullptr) {
    throw Exception("LASTAUTOINC(" + TableName + "): no database to read the table from");
  }
  throw Exception("LASTAUTOINC(" + TableName + "): tables cannot be opened from expressions");
}

}  // namespace vl
