// The sub-query nodes: a scalar sub-query "(SELECT ...)", an IN sub-query
// "x [NOT] IN (SELECT ...)" and "[NOT] EXISTS (SELECT ...)". The parser keeps
// the sub-query's text, rebuilt from its tokens; running it is the work of
// the SELECT statement, which needs a query component on the dataset's
// database.
//
// Evaluation with no dataset raises QTblException 55 (scalar), 58 (IN) or
// 59 (EXISTS). Sub-queries are not run yet: with a dataset, evaluation
// raises vl::Exception.
#pragma once

#include <string>

#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeSubQuery : public TQTblExprNode {
 public:
  TQTblExprNodeSubQuery(std::string sql_text, bool not_flag, TQTblExprNodePtr left_operand);
  TQTblExprNodeSubQuery(const TQTblExprNodeSubQuery& other);

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeSubQuery"; }
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;

  std::string SQLText;
  bool NotFlag = false;
  TQTblExprNode* LeftOperand = nullptr;  // the only child, or nothing

 protected:
  // The code raised when no dataset is given.
  virtual int32_t NoDatasetError() const { return 55; }
};

class TQTblExprNodeSubQueryIN : public TQTblExprNodeSubQuery {
 public:
  using TQTblExprNodeSubQuery::TQTblExprNodeSubQuery;
  TQTblExprNodeSubQueryIN(const TQTblExprNodeSubQueryIN&) = default;
  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeSubQueryIN"; }
  TFieldType GetDataType() override { return ftBoolean; }

 protected:
  int32_t NoDatasetError() const override { return 58; }
};

class TQTblExprNodeSubQueryExists : public TQTblExprNodeSubQuery {
 public:
  using TQTblExprNodeSubQuery::TQTblExprNodeSubQuery;
  TQTblExprNodeSubQueryExists(const TQTblExprNodeSubQueryExists&) = default;
  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeSubQueryExists"; }
  TFieldType GetDataType() override { return ftBoolean; }

 protected:
  int32_t NoDatasetError() const override { return 59; }
};

}  // namespace vl
