// Plans of SELECT statements and query expressions.
#include "sql/select_plan.h"

#include "platform/exception.h"
#include "sql/expression.h"
#include "sql/plan_operator.h"
#include "sql/quor_query.h"
#include "sql/sql_select.h"
#include "sql/sql_where_condition.h"

namespace vl {

std::unique_ptr<TQuorWhereCondition> MakeWhereCondition(TQuorAO& plan) {
  if (!plan.IsBaseTable || plan.WhereExpression == nullptr) return nullptr;
  return std::make_unique<TQuorSQLWhereCondition>(*plan.WhereExpression);
}

void PlanTopRange(TQuorAO&, int32_t& top_start, int32_t& top_count) {
  top_start = -1;
  top_count = -1;
}

void TQuorSQLCursorCommand::Execute(TQuorQuery&, bool) {
  throw Exception("SELECT statements are not built yet");
}

TQuorDataset* TQuorSQLCursorCommand::GetResultDataset() { return nullptr; }

std::unique_ptr<TQuorAO> TQuorSQLSelect::CreatePlan(TQuorQuery&) {
  throw Exception("SELECT statements are not built yet");
}

std::unique_ptr<TQuorAO> TQuorSQLUnion::CreatePlan(TQuorQuery&) {
  throw Exception("SELECT statements are not built yet");
}

bool TQuorSQLUnion::ResultMayBeLive() const { return false; }

}  // namespace vl
