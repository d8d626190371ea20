// The sub-query nodes: a scalar sub-query "(SELECT ...)", an IN sub-query
// "x [NOT] IN (SELECT ...)" and "[NOT] EXISTS (SELECT ...)". The parser keeps
// the sub-query's text, rebuilt from its tokens; at the first evaluation a
// query component of the node's own runs it in the database of the bound
// plan or of the evaluating dataset (sql/expr_database.h).
//
// A scalar sub-query and EXISTS run once per node: later evaluations give
// the first result (56 for a scalar one without rows, 57 for more than
// one). IN reads the first column once into a sorted set
// (sql/value_set.h) and tests each left operand against it; a null left
// operand is not found (65 without a left operand).
//
// With neither a plan nor a dataset to take the database from, evaluation
// raises QTblException 55 (scalar), 58 (IN) or 59 (EXISTS). A failing
// first run leaves the node as new, so the next evaluation runs again.
#pragma once

#include <memory>
#include <string>

#include "sql/expr_node.h"
#include "sql/value_set.h"

namespace vl {

class TQuorQuery;

class TQTblExprNodeSubQuery : public TQTblExprNode {
 public:
  TQTblExprNodeSubQuery(std::string sql_text, bool not_flag, TQTblExprNodePtr left_operand);
  // A copy has run nothing yet.
  TQTblExprNodeSubQuery(const TQTblExprNodeSubQuery& other);
  ~TQTblExprNodeSubQuery() override;

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeSubQuery"; }
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;

  void Bind(TQuorAO* op) override;

  std::string SQLText;
  bool NotFlag = false;
  TQTblExprNode* LeftOperand = nullptr;  // the only child, or nothing

 protected:
  // The code raised when there is no database to run the query in.
  virtual int32_t NoDatasetError() const { return 55; }
  // Runs the query (once) and reads what the node needs from its rows.
  virtual void ReadRows(TQuorQuery& query);
  // The node's value once the rows are read.
  virtual const TQTblValue& Result(TQuorExprDataset* dataset);

  TQuorAO* Operator = nullptr;  // not owned
  bool ran_ = false;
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
  void ReadRows(TQuorQuery& query) override;
  const TQTblValue& Result(TQuorExprDataset* dataset) override;

 private:
  TQTblValueSet values_;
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
  void ReadRows(TQuorQuery& query) override;
};

}  // namespace vl
