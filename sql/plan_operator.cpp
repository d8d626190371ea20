#include "sql/plan_operator.h"

#include <utility>

#include "base/tbl_exception.h"
#include "sql/expr_node_boolean.h"
#include "sql/expression.h"

namespace vl {

TQTblSelectListItem::TQTblSelectListItem() = default;
TQTblSelectListItem::~TQTblSelectListItem() = default;
TQTblSelectListItem::TQTblSelectListItem(TQTblSelectListItem&&) noexcept = default;
TQTblSelectListItem& TQTblSelectListItem::operator=(TQTblSelectListItem&&) noexcept = default;

TQTblFieldLink::TQTblFieldLink() = default;
TQTblFieldLink::~TQTblFieldLink() = default;
TQTblFieldLink::TQTblFieldLink(TQTblFieldLink&&) noexcept = default;
TQTblFieldLink& TQTblFieldLink::operator=(TQTblFieldLink&&) noexcept = default;

TQuorAO::TQuorAO(std::unique_ptr<TQuorAO> left, std::unique_ptr<TQuorAO> right,
                 std::string alias, std::string table_name)
    : TableName(std::move(table_name)),
      Alias(std::move(alias)),
      Left(std::move(left)),
      Right(std::move(right)) {}

TQuorAO::~TQuorAO() = default;

void TQuorAO::SetWhereExpression(std::unique_ptr<TQTblExpression> expression) {
  if (!WhereExpression || WhereExpression->IsEmpty() || !expression || expression->IsEmpty()) {
    if (!WhereExpression || WhereExpression->IsEmpty()) WhereExpression = std::move(expression);
    return;
  }
  TQTblExprNodePtr& root = WhereExpression->Root;
  if (!IsAndNode(root.get())) {
    root = std::make_unique<TQTblExprNodeBoolean>(ncAnd, std::move(root));
  }
  root->AddChild(std::move(expression->Root));
}

int32_t TQuorAO::GetColumnSize(int32_t column) const {
  if (column < 0 || column >= ColumnCount()) {
    throw QTblException::Fmt(42, {TableName, int64_t{column}});
  }
  return Columns[static_cast<size_t>(column)].Size;
}

TFieldType TQuorAO::GetColumnType(int32_t column) const {
  if (column < 0 || column >= ColumnCount()) {
    throw QTblException::Fmt(45, {TableName, int64_t{column}});
  }
  return Columns[static_cast<size_t>(column)].DataType;
}

}  // namespace vl
