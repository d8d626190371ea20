/*
 * Wraps the root of an expression tree and passes evaluation, binding and type questions on to it.
 * It also takes the tree apart for the planner: PushDownConditions moves conditions to the plan
 * operators that can resolve them, and ExtractJoinFields moves field equalities into the key lists
 * of a join. Both remove what they take, so Root then holds just the conditions still to be
 * applied, and is null when none remain. Most methods accept a null Root, but Evaluate and
 * GetFieldName raise an error.
 */
#include "sql/expression.h"

#include <utility>

#include "base/tbl_exception.h"
#include "platform/exception.h"
#include "sql/expr_node_boolean.h"
#include "sql/expr_node_comparison.h"
#include "sql/expr_node_field.h"
#include "sql/plan_operator.h"

namespace vl {

TQTblExpression::TQTblExpression(TQuorLexer* lexer) : TQuorParser(lexer) {}

TQTblExpression::TQTblExpression(TQTblExprNodePtr root)
    : TQuorParser(nullptr), Root(std::move(root)) {}

TQTblExpression::~TQTblExpression() = default;

void TQTblExpression::Parse() { throw Exception("This Method is not supported"); }

bool TQTblExpression::IsConstant() { return Root && Root->IsConstant(); }

void TQTblExpression::Evaluate(TQuorExprDataset* dataset, TQTblValue& value) {
  if (!Root) throw QTblException(1070);
  const TQTblValue& result = Root->Evaluate(dataset);
  if (result.IsNull()) {
    // A null result still passes its field type on to the caller.
    ValueSetNull(value, result.FieldType());
  } else {
    ValueSetRef(value, result.FieldType(), result.Bytes());
  }
}

void TQTblExpression::Bind(TQuorAO* op) {
  if (Root) Root->Bind(op);
}

void TQTblExpression::GetText(TQuorAO* op, std::string& text) {
  text.clear();
  if (Root) Root->GetText(op, text);
}

void TQTblExpression::ResolveAliases(std::span<const TQTblSelectListItem> items) {
  if (Root) Root->ResolveAliases(items);
}

bool TQTblExpression::IsAggregate() { return Root && Root->IsAggregate(); }

void TQTblExpression::RefuseAggregate(std::string_view place) {
  if (IsAggregate()) RaiseMisplacedAggregate(place);
}

void TQTblExpression::RaiseMisplacedAggregate(std::string_view place) {
  throw Exception("An aggregate function cannot stand in " + std::string(place));
}

bool TQTblExpression::IsField() const {
  // The cast of a null Root gives null, so an empty expression is not a field.
  return dynamic_cast<const TQTblExprNodeField*>(Root.get()) != nullptr;
}

void TQTblExpression::GetFieldName(std::string& table_name, std::string& field_name) const {
  const auto* field = dynamic_cast<const TQTblExprNodeField*>(Root.get());
  if (field == nullptr) throw QTblException(1062);
  table_name = field->TableName;
  field_name = field->FieldName;
}

TFieldType TQTblExpression::GetDataType() { return Root ? Root->GetDataType() : ftUnknown; }

int32_t TQTblExpression::GetDataSize() { return Root ? Root->GetDataSize() : 0; }

void TQTblExpression::StartAggregate() {
  if (Root) Root->StartAggregate();
}

void TQTblExpression::Accumulate() {
  if (Root) Root->Accumulate();
}

void TQTblExpression::PushDownConditions(TQuorAO* op) {
  if (op == nullptr) return;
  // The inputs are served first, so a condition lands on the deepest operator that resolves it.
  // Below an outer join nothing is pushed: filtering an input early could change which rows are
  // matched and which are filled with nulls.
  if (!op->IsOuterJoin()) {
    if (op->Left) PushDownConditions(op->Left.get());
    if (op->Right) PushDownConditions(op->Right.get());
  }
  // Checked after the recursion, because the calls for the inputs may have taken the last
  // condition.
  if (!Root) return;
  TQTblExprNodePtr collected;
  if (IsAndNode(Root.get())) {
    // Tells an AND built here from a first condition that stands alone. With A, B and C, A is
    // taken, then AND (A, B) is made, then C is added to it. Adding B straight to A would alter A
    // if it were, say, an OR.
    bool made_and = false;  // later conditions join the AND made here
    std::vector<TQTblExprNodePtr> kept;
    for (TQTblExprNodePtr& child : Root->Children) {
      if (!child->IsResolvable(op)) {
        kept.push_back(std::move(child));
      } else if (!collected) {
        collected = std::move(child);
      } else if (made_and) {
        collected->AddChild(std::move(child));
      } else {
        collected = std::make_unique<TQTblExprNodeBoolean>(ncAnd, std::move(collected),
                                                           std::move(child));
        made_and = true;
      }
    }
    // Also discards the null pointers left by the moves. A single remaining condition stays under
    // its AND node.
    Root->Children = std::move(kept);
    if (Root->Children.empty()) Root.reset();
  } else if (Root->IsResolvable(op)) {
    collected = std::move(Root);
  }
  if (collected) {
    op->SetWhereExpression(std::make_unique<TQTblExpression>(std::move(collected)));
  }
}

int32_t TQTblExpression::ExtractJoinFields(TQuorAO* left, TQuorAO* right,
                                           TQTblFields& left_fields,
                                           TQTblFields& right_fields) {
  if (!Root) return 0;
  int32_t pairs = 0;
  // Moves one equality's two fields into the lists, each to its own side.
  auto take = [&](TQTblExprNode& comparison) {
    auto* a = dynamic_cast<TQTblExprNodeField*>(comparison.Children[0].get());
    auto* b = dynamic_cast<TQTblExprNodeField*>(comparison.Children[1].get());
    // The fields may be written in either order: for o.cust = c.id with c on the left, a starts as
    // o.cust, is not found there, and is swapped with c.id.
    if (left->FindColumns(a->FieldName, a->TableName, false, nullptr, true) != 1) std::swap(a, b);
    TQTblSelectListItem left_item;
    left_item.TableName = a->TableName;
    left_item.FieldName = a->FieldName;
    TQTblSelectListItem right_item;
    right_item.TableName = b->TableName;
    right_item.FieldName = b->FieldName;
    // Both lists grow together, so the entries added by one call pair up in order.
    left_fields.Add(std::move(left_item));
    right_fields.Add(std::move(right_item));
    ++pairs;
  };
  // For a.x = b.y AND a.z > 5, the equality becomes a key pair, the comparison with 5 is kept and
  // the result is 1.
  if (IsAndNode(Root.get())) {
    std::vector<TQTblExprNodePtr> kept;
    for (TQTblExprNodePtr& child : Root->Children) {
      if (child->IsEquiJoin(left, right)) {
        take(*child);
      } else {
        kept.push_back(std::move(child));
      }
    }
    Root->Children = std::move(kept);
    if (Root->Children.empty()) Root.reset();
  } else if (Root->IsEquiJoin(left, right)) {
    take(*Root);
    Root.reset();
  }
  return pairs;
}

}  // namespace vl
