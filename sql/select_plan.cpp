// Plans of SELECT statements and query expressions, and their execution.
#include "sql/select_plan.h"

#include <string>

#include "base/int_array.h"
#include "base/tbl_exception.h"
#include "engine/quor_table.h"
#include "platform/exception.h"
#include "sql/dataset_condition.h"
#include "sql/expression.h"
#include "sql/plan_computed.h"
#include "sql/plan_operator.h"
#include "sql/plan_single_table.h"
#include "sql/quor_query.h"
#include "sql/sql_select.h"

namespace vl {

namespace {

[[noreturn]] void RaiseNotBuilt(const std::string& what) {
  throw Exception(what + " is not built yet");
}

}  // namespace

std::unique_ptr<TQuorWhereCondition> MakeWhereCondition(TQuorAO& plan) {
  if (!plan.IsBaseTable || plan.WhereExpression == nullptr || plan.WhereExpression->IsEmpty()) {
    return nullptr;
  }
  return std::make_unique<TQTblDatasetCondition>(*plan.WhereExpression);
}

// --- Cursor commands ------------------------------------------------------

void TQuorSQLCursorCommand::Execute(TQuorQuery& query, bool for_query) {
  Plan = CreatePlan(query);
  const bool in_memory = InMemory || query.InMemory();
  if (!in_memory && IntoDatabaseFileName.empty()) IntoDatabaseFileName = query.DatabaseFileName();
  if (!IntoTableName.empty()) Plan->SetTarget(in_memory, IntoTableName, IntoDatabaseFileName);
  Plan->Execute(for_query);
  if (for_query) {
    // Only a table's own records, in its own order and all of them, stay in
    // step with edits made through the result: a DISTINCT or TOP list is a
    // selection the dataset cannot keep up to date.
    const bool live = query.RequestLive() && Plan->IsBaseTable && IntoTableName.empty() &&
                      ResultMayBeLive();
    query.SetReadOnly(!live);
  }
}

TQuorDataset* TQuorSQLCursorCommand::GetResultDataset() {
  return Plan ? Plan->ResultTable.get() : nullptr;
}

// --- SELECT ---------------------------------------------------------------

std::unique_ptr<TQuorAO> TQuorSQLSelect::PlanOfReference(TQTblTableReference& reference,
                                                         TQuorQuery& query) {
  if (reference.IsJoin) RaiseNotBuilt("JOIN");
  return std::make_unique<TQuorAOTable>(
      reference.TableName, reference.Password, reference.InMemory || query.InMemory(),
      query.SessionName(), query.DatabaseFileName(),
      reference.DatabaseName.empty() ? query.DatabaseName() : reference.DatabaseName,
      reference.Alias);
}

std::unique_ptr<TQuorAO> TQuorSQLSelect::CreatePlan(TQuorQuery& query) {
  std::unique_ptr<TQuorAO> plan;
  for (auto& reference : TableReferences) {
    std::unique_ptr<TQuorAO> item = PlanOfReference(*reference, query);
    if (plan == nullptr) {
      plan = std::move(item);
    } else {
      RaiseNotBuilt("A FROM list of several tables");
    }
  }
  bool grouping = GroupByFields.Count() > 0;
  bool computed = false;
  if (!SelectAll) {
    for (const TQTblSelectListItem& item : SelectList) {
      if (!item.IsExpression) continue;
      computed = true;
      if (item.Expression->IsAggregate()) grouping = true;
    }
  }
  if (grouping) RaiseNotBuilt("GROUP BY and aggregate functions");
  if (plan->IsBaseTable && computed) plan = std::make_unique<TQuorAOTableExpr>(std::move(plan));
  if (WhereCondition) WhereCondition->PushDownConditions(plan.get());
  plan->SetSelectList(SelectAll ? std::span<TQTblSelectListItem>() : std::span(SelectList),
                      Distinct);
  CheckDuplicateAliases(plan.get());
  if (WhereCondition) {
    WhereCondition->PushDownConditions(plan.get());
    if (!WhereCondition->IsEmpty()) {
      std::string text;
      WhereCondition->GetText(plan.get(), text);
      throw QTblException::Fmt(1069, {text});
    }
  }
  if (!OrderBy.empty()) {
    std::string fields;
    std::string desc_fields;
    for (const TQTblSortSpecification& item : OrderBy) {
      TtvIntArray found(0, 4, 64);
      if (plan->FindColumns(item.FieldName, item.TableName, true, &found, false) == 0 ||
          found.Count() == 0) {
        throw QTblException::Fmt(1051, {item.FieldName});
      }
      const std::string& name = plan->Columns[static_cast<size_t>(found[0])].Name;
      fields += (fields.empty() ? "" : ";") + name;
      if (item.Descending) desc_fields += (desc_fields.empty() ? "" : ";") + name;
    }
    plan->SetOrderBy(fields, desc_fields, "");
  }
  if (TopCount >= 0) plan->SetTopRange(TopStart, TopCount);
  return plan;
}

// --- Query expressions ----------------------------------------------------

std::unique_ptr<TQuorAO> TQuorSQLUnion::PlanOfNode(TQTblQueryExprNode& node, TQuorQuery& query) {
  if (node.Kind == TQTblQueryExprNode::qkSelect) return node.Select->CreatePlan(query);
  RaiseNotBuilt("UNION, EXCEPT and INTERSECT");
}

std::unique_ptr<TQuorAO> TQuorSQLUnion::CreatePlan(TQuorQuery& query) {
  return PlanOfNode(*QueryTree, query);
}

bool TQuorSQLUnion::ResultMayBeLive() const {
  return QueryTree->Kind == TQTblQueryExprNode::qkSelect &&
         QueryTree->Select->ResultMayBeLive();
}

}  // namespace vl
