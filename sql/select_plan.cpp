// Plans of SELECT statements and query expressions, and their execution.
#include "sql/select_plan.h"

#include <string>

#include "base/int_array.h"
#include "base/tbl_exception.h"
#include "engine/database.h"
#include "engine/quor_table.h"
#include "engine/session.h"
#include "sql/dataset_condition.h"
#include "sql/expression.h"
#include "sql/plan_computed.h"
#include "sql/plan_group_by.h"
#include "sql/plan_join.h"
#include "sql/plan_operator.h"
#include "sql/plan_set_operation.h"
#include "sql/plan_single_table.h"
#include "sql/quor_query.h"
#include "sql/sql_select.h"

namespace vl {

std::unique_ptr<TQuorWhereCondition> MakeWhereCondition(TQuorAO& plan) {
  if (!plan.IsBaseTable || plan.WhereExpression == nullptr || plan.WhereExpression->IsEmpty()) {
    return nullptr;
  }
  return std::make_unique<TQTblDatasetCondition>(*plan.WhereExpression, &plan);
}

// --- Cursor commands ------------------------------------------------------

void TQuorSQLCursorCommand::Execute(TQuorQuery& query, bool for_query) {
  Plan = CreatePlan(query);
  const bool in_memory = InMemory || query.InMemory();
  if (!in_memory && IntoDatabaseFileName.empty()) {
    IntoDatabaseFileName = query.DatabaseFileName();
    // A query that names its database by the component's name reaches the
    // same file: the INTO table is made in the query's own database, also
    // when the plan's tables are gone by the time the rows are copied.
    if (IntoDatabaseFileName.empty()) {
      TQuorSession& session = query.GetSession();
      if (TQuorDatabase* database = session.FindDatabase(query.DatabaseName(), "")) {
        IntoDatabaseFileName = database->DatabaseFileName();
      }
    }
  }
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
  if (!reference.IsJoin) {
    return std::make_unique<TQuorAOTable>(
        reference.TableName, reference.Password, reference.InMemory || query.InMemory(),
        query.SessionName(), query.DatabaseFileName(),
        reference.DatabaseName.empty() ? query.DatabaseName() : reference.DatabaseName,
        reference.Alias);
  }
  std::unique_ptr<TQuorAO> left = PlanOfReference(*reference.Left, query);
  std::unique_ptr<TQuorAO> right = PlanOfReference(*reference.Right, query);
  const TQTblJoinKind kind = reference.JoinKind;
  const bool outer = kind == jkLeft || kind == jkRight || kind == jkFull;
  std::unique_ptr<TQuorAOJoin> join;
  if (kind == jkCross || reference.Natural) {
    join = std::make_unique<TQuorAOJoin>(std::move(left), std::move(right), kind,
                                         reference.Natural, nullptr, nullptr);
  } else {
    TQTblFields left_fields;
    TQTblFields right_fields;
    if (!reference.UsingFields.empty()) {
      for (const std::string& name : reference.UsingFields) {
        TQTblSelectListItem left_item;
        left_item.TableName = left->Alias.empty() ? left->TableName : left->Alias;
        left_item.FieldName = name;
        left_fields.Add(std::move(left_item));
        TQTblSelectListItem right_item;
        right_item.TableName = right->Alias.empty() ? right->TableName : right->Alias;
        right_item.FieldName = name;
        right_fields.Add(std::move(right_item));
      }
    } else if (reference.OnCondition) {
      reference.OnCondition->ExtractJoinFields(left.get(), right.get(), left_fields, right_fields);
    } else {
      for (TQTblTableReference* side : {reference.Left.get(), reference.Right.get()}) {
        if (side->OnCondition) {
          side->OnCondition->ExtractJoinFields(left.get(), right.get(), left_fields, right_fields);
        }
      }
    }
    // An outer join's keys come from its ON clause alone: a WHERE equality
    // filters the joined rows, and as a key it would bring back with nulls
    // the rows it should drop.
    if (!outer && WhereCondition) {
      WhereCondition->ExtractJoinFields(left.get(), right.get(), left_fields, right_fields);
    }
    join = std::make_unique<TQuorAOJoin>(std::move(left), std::move(right), kind, false,
                                         &left_fields, &right_fields);
  }
  if (reference.OnCondition && !reference.OnCondition->IsEmpty()) {
    if (outer) {
      // What is left of ON decides which pairs match; the preserved side's
      // rows without a match still come once, with nulls.
      join->SetOnExpression(std::move(reference.OnCondition));
    } else {
      reference.OnCondition->PushDownConditions(join.get());
      if (!reference.OnCondition->IsEmpty()) {
        std::string text;
        reference.OnCondition->GetText(join.get(), text);
        throw QTblException::Fmt(1069, {text});
      }
    }
  }
  return join;
}

std::unique_ptr<TQuorAO> TQuorSQLSelect::CreatePlan(TQuorQuery& query) {
  std::unique_ptr<TQuorAO> plan;
  for (auto& reference : TableReferences) {
    std::unique_ptr<TQuorAO> item = PlanOfReference(*reference, query);
    if (plan == nullptr) {
      plan = std::move(item);
      continue;
    }
    // A further FROM item: an inner join on the WHERE equalities between
    // the two, a cross join when there are none.
    TQTblFields left_fields;
    TQTblFields right_fields;
    int32_t pairs = 0;
    if (WhereCondition) {
      pairs = WhereCondition->ExtractJoinFields(plan.get(), item.get(), left_fields, right_fields);
    }
    plan = std::make_unique<TQuorAOJoin>(std::move(plan), std::move(item),
                                         pairs > 0 ? jkInner : jkCross, false, &left_fields,
                                         &right_fields);
  }
  // HAVING without GROUP BY makes the whole input one group rather than
  // being dropped unnoticed.
  bool grouping = GroupByFields.Count() > 0 || HavingCondition != nullptr;
  bool computed = false;
  if (!SelectAll) {
    for (const TQTblSelectListItem& item : SelectList) {
      if (!item.IsExpression) continue;
      computed = true;
      if (item.Expression->IsAggregate()) grouping = true;
    }
  }
  if (!grouping && plan->IsBaseTable && computed) {
    plan = std::make_unique<TQuorAOTableExpr>(std::move(plan));
  }
  if (WhereCondition) WhereCondition->PushDownConditions(plan.get());
  if (grouping) {
    plan = std::make_unique<TQuorAOGroupBy>(std::move(plan), &GroupByFields);
    // HAVING tests each group with that group's values, so all of it goes
    // to the grouping operator, aggregates included.
    if (HavingCondition && !HavingCondition->IsEmpty()) {
      plan->SetWhereExpression(std::move(HavingCondition));
    }
  }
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
    // A grouped result has only its groups' columns: ORDER BY cannot add
    // one of the input's.
    const bool unhide = dynamic_cast<TQuorAOGroupBy*>(plan.get()) == nullptr;
    for (const TQTblSortSpecification& item : OrderBy) {
      TtvIntArray found(0, 4, 64);
      if (plan->FindColumns(item.FieldName, item.TableName, unhide, &found, false) == 0 ||
          found.Count() == 0 || plan->Columns[static_cast<size_t>(found[0])].Hidden) {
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
  std::unique_ptr<TQuorAO> left = PlanOfNode(*node.Left, query);
  std::unique_ptr<TQuorAO> right = PlanOfNode(*node.Right, query);
  TQTblFields fields;
  for (const std::string& name : node.CorrespondingFields) {
    TQTblSelectListItem item;
    item.FieldName = name;
    fields.Add(std::move(item));
  }
  const TQTblUnionKind kind = node.Kind == TQTblQueryExprNode::qkUnion    ? ukUnion
                              : node.Kind == TQTblQueryExprNode::qkExcept ? ukExcept
                                                                          : ukIntersect;
  return std::make_unique<TQuorAOUnion>(std::move(left), std::move(right), kind,
                                        node.Corresponding, !node.All,
                                        node.CorrespondingFields.empty() ? nullptr : &fields);
}

std::unique_ptr<TQuorAO> TQuorSQLUnion::CreatePlan(TQuorQuery& query) {
  return PlanOfNode(*QueryTree, query);
}

bool TQuorSQLUnion::ResultMayBeLive() const {
  return QueryTree->Kind == TQTblQueryExprNode::qkSelect &&
         QueryTree->Select->ResultMayBeLive();
}

}  // namespace vl
