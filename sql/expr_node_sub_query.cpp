/*
 * Runs a nested SELECT once and answers later evaluations from what it kept. Evaluate finds the
 * database, opens a query there and hands it to ReadRows, then calls Result; the derived nodes
 * override these two steps. The scalar and EXISTS nodes keep their answer in Value, while the IN
 * node keeps a set and works out Value anew at each call.
 */
#include "sql/expr_node_sub_query.h"

#include <utility>

#include "base/tbl_exception.h"
#include "base/tbl_value.h"
#include "sql/expr_database.h"
#include "sql/quor_query.h"

namespace vl {

TQTblExprNodeSubQuery::TQTblExprNodeSubQuery(std::string sql_text, bool not_flag,
                                             TQTblExprNodePtr left_operand)
    : SQLText(std::move(sql_text)), NotFlag(not_flag) {
  if (left_operand) {
    // Taken before the move empties left_operand; the child list owns the node and this pointer
    // only refers to it.
    LeftOperand = left_operand.get();
    AddChild(std::move(left_operand));
  }
}

TQTblExprNodeSubQuery::TQTblExprNodeSubQuery(const TQTblExprNodeSubQuery& other)
    : TQTblExprNode(other), SQLText(other.SQLText), NotFlag(other.NotFlag) {
  // Must point at this copy's own child, since the operand of the other node may be destroyed
  // first.
  LeftOperand = Children.empty() ? nullptr : Children[0].get();
  ran_ = false;
}

TQTblExprNodeSubQuery::~TQTblExprNodeSubQuery() = default;

void TQTblExprNodeSubQuery::Bind(TQuorAO* op) {
  Operator = op;
  TQTblExprNode::Bind(op);
}

const TQTblValue& TQTblExprNodeSubQuery::Evaluate(TQuorExprDataset* dataset) {
  if (!ran_) {
    TQuorExprDataset::TDatabaseInfo info;
    if (!FindExpressionDatabase(Operator, dataset, info)) throw QTblException(NoDatasetError());
    TQuorQuery query;
    query.SetSessionName(info.SessionName);
    query.SetDatabaseName(info.DatabaseName);
    if (!info.DatabaseFileName.empty()) query.SetDatabaseFileName(info.DatabaseFileName);
    query.SetInMemory(info.InMemory);
    query.SetSQL(SQLText);
    query.Open();
    ReadRows(query);
    query.Close();
    ran_ = true;
  }
  return Result(dataset);
}

void TQTblExprNodeSubQuery::ReadRows(TQuorQuery& query) {
  query.First();
  if (query.Eof()) throw QTblException(56);
  TQTblValue first;
  query.GetColumnValue(first, 0, true);
  query.Next();
  if (!query.Eof()) throw QTblException(57);
  // Value is set only once a second row has been ruled out.
  ValueCopy(first, Value);
}

const TQTblValue& TQTblExprNodeSubQuery::Result(TQuorExprDataset*) { return Value; }

void TQTblExprNodeSubQueryIN::ReadRows(TQuorQuery& query) {
  // Drops values left by a run that failed halfway or brought along when the node was copied.
  values_.Clear();
  for (query.First(); !query.Eof(); query.Next()) {
    TQTblValue value;
    query.GetColumnValue(value, 0, true);
    values_.Add(value);
  }
}

const TQTblValue& TQTblExprNodeSubQueryIN::Result(TQuorExprDataset* dataset) {
  if (LeftOperand == nullptr) throw QTblException(65);
  const bool found = values_.Contains(LeftOperand->Evaluate(dataset));
  // NOT IN turns the answer round, so a null left operand, which is not found, gives true there.
  ValueSetBoolean(Value, found != NotFlag);
  return Value;
}

void TQTblExprNodeSubQueryExists::ReadRows(TQuorQuery& query) {
  query.First();
  // With rows Eof is false, which equals NotFlag for EXISTS and gives true; without rows only NOT
  // EXISTS gives true.
  ValueSetBoolean(Value, query.Eof() == NotFlag);
}

}  // namespace vl
