#include "sql/expr_node_sub_query.h"

#include <utility>

#include "base/tbl_exception.h"
#include "platform/exception.h"

namespace vl {

TQTblExprNodeSubQuery::TQTblExprNodeSubQuery(std::string sql_text, bool not_flag,
                                             TQTblExprNodePtr left_operand)
    : SQLText(std::move(sql_text)), NotFlag(not_flag) {
  if (left_operand) {
    LeftOperand = left_operand.get();
    AddChild(std::move(left_operand));
  }
}

TQTblExprNodeSubQuery::TQTblExprNodeSubQuery(const TQTblExprNodeSubQuery& other)
    : TQTblExprNode(other), SQLText(other.SQLText), NotFlag(other.NotFlag) {
  LeftOperand = Children.empty() ? nullptr : Children[0].get();
}

const TQTblValue& TQTblExprNodeSubQuery::Evaluate(TQuorExprDataset* dataset) {
  if (dataset == nullptr) throw QTblException(NoDatasetError());
  throw Exception("Sub-query cannot be run here: " + SQLText);
}

}  // namespace vl
