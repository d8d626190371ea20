/*
 * Gives expression nodes their default behaviour, which is to pass each question or action down to
 * the children and combine the answers. Concrete node classes supply evaluation and override what
 * differs for them. A node with no children gets the neutral answer: resolvable, constant, not an
 * aggregate, of unknown type. Result sizes build on result types, since both the size rule and the
 * sum over the children ask for types first.
 */
#include "sql/expr_node.h"

#include <cstdint>
#include <utility>

#include "base/tbl_exception.h"
#include "base/value_types.h"

namespace vl {

TQTblExprNode::TQTblExprNode(uint8_t code, TQTblExprNodePtr a, TQTblExprNodePtr b,
                             TQTblExprNodePtr c)
    : NodeType(code) {
  // Null arguments are skipped, so a null b with a given c makes c the second child.
  if (a) AddChild(std::move(a));
  if (b) AddChild(std::move(b));
  if (c) AddChild(std::move(c));
}

TQTblExprNode::TQTblExprNode(const TQTblExprNode& other)
    : Height(other.Height), NodeType(other.NodeType), Value(other.Value),
      IndentChar(other.IndentChar) {
  Children.reserve(other.Children.size());
  for (const TQTblExprNodePtr& child : other.Children) Children.push_back(child->Clone());
}

TQTblExprNode::~TQTblExprNode() = default;

void TQTblExprNode::AddChild(TQTblExprNodePtr child) {
  if (!child) throw QTblException(76);
  // Only this node's height is updated, not that of a parent, so a subtree should be complete
  // before it is attached. A leaf of height 1 that gets a child of height 3 becomes 4; a further
  // child of height 2 leaves it at 4.
  if (child->Height >= Height) Height = child->Height + 1;
  Children.push_back(std::move(child));
}

TQTblExprNode& TQTblExprNode::Arg(size_t i) {
  if (i >= Children.size()) throw QTblException(76);
  return *Children[i];
}

bool TQTblExprNode::IsResolvable(TQuorAO* op) {
  for (const TQTblExprNodePtr& child : Children) {
    if (!child->IsResolvable(op)) return false;
  }
  return true;
}

void TQTblExprNode::GetText(TQuorAO* op, std::string& text) {
  // Replaces what the caller had in text. Each part gets a space before it, so children "a" and
  // "b" give " a b".
  text.clear();
  for (const TQTblExprNodePtr& child : Children) {
    std::string part;
    child->GetText(op, part);
    text += ' ';
    text += part;
  }
}

bool TQTblExprNode::IsEquiJoin(TQuorAO*, TQuorAO*) { return false; }

void TQTblExprNode::ResolveAliases(std::span<const TQTblSelectListItem> items) {
  for (const TQTblExprNodePtr& child : Children) child->ResolveAliases(items);
}

void TQTblExprNode::Bind(TQuorAO* op) {
  for (const TQTblExprNodePtr& child : Children) child->Bind(op);
}

void TQTblExprNode::StartAggregate() {
  for (const TQTblExprNodePtr& child : Children) child->StartAggregate();
}

void TQTblExprNode::Accumulate() {
  for (const TQTblExprNodePtr& child : Children) child->Accumulate();
}

TFieldType TQTblExprNode::GetDataType() {
  if (Children.empty()) return ftUnknown;
  TFieldType type = Children[0]->GetDataType();
  for (size_t i = 1; i < Children.size(); ++i) {
    // Folds from left to right: the common type of the first two children is combined with the
    // third, and so on.
    type = GetCommonType(type, Children[i]->GetDataType());
  }
  return type;
}

int32_t TQTblExprNode::GetDataSize() { return BaseDataSize(); }

int32_t TQTblExprNode::BaseDataSize() {
  const TFieldType type = GetDataType();
  if (type != ftString && type != ftBytes && type != ftWideString) return 0;
  switch (NodeType) {
    case ncSum:
    case ncConcat:
    case ncAggMin:
    case ncAggMax:
    case ncCast:
      return ChildrenSizeSum(true);
    default:
      return 0;
  }
}

int32_t TQTblExprNode::ChildrenSizeSum(bool double_wide) {
  // Summed in 64 bits so that adding and doubling cannot wrap before the result is capped at
  // INT32_MAX. A string child of size 10 and an integer child give 10 + 11 = 21, or 42 when the
  // result is a doubled wide string.
  int64_t sum = 0;
  for (const TQTblExprNodePtr& child : Children) {
    switch (child->GetDataType()) {
      case ftString:
      case ftBytes:
      case ftWideString:
        sum += child->GetDataSize();
        break;
      case ftSmallint:
        sum += 6;
        break;
      case ftInteger:
      case ftAutoInc:
        sum += 11;
        break;
      case ftWord:
      case ftBoolean:
        sum += 5;
        break;
      case ftFloat:
      case ftDate:
      case ftTime:
      case ftDateTime:
        sum += 26;
        break;
      case ftCurrency:
        sum += 21;
        break;
      case ftLargeint:
        sum += 20;
        break;
      default:
        break;
    }
  }
  if (double_wide && GetDataType() == ftWideString) sum *= 2;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

bool TQTblExprNode::IsAggregate() {
  for (const TQTblExprNodePtr& child : Children) {
    if (child->IsAggregate()) return true;
  }
  return false;
}

bool TQTblExprNode::IsConstant() {
  for (const TQTblExprNodePtr& child : Children) {
    if (!child->IsConstant()) return false;
  }
  return true;
}

void TQTblExprNode::DumpHeader(int32_t level, std::string& text, std::string_view tail) {
  // A negative level counts as 0, since the cast to size_t would otherwise ask for an enormous
  // indent; level 2 gives four characters.
  text.append(static_cast<size_t>(2 * (level < 0 ? 0 : level)), IndentChar);
  text += '(';
  text += OperatorToStr(NodeType);
  text += ") ";
  text += tail;
  text += "\r\n";
}

void TQTblExprNode::DumpChildren(int32_t level, std::string& text) {
  for (const TQTblExprNodePtr& child : Children) child->Dump(level + 1, text);
}

void TQTblExprNode::Dump(int32_t level, std::string& text) {
  DumpHeader(level, text, ClassName());
  DumpChildren(level, text);
}

}  // namespace vl
