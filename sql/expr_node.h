// TQTblExprNode: one node of a parsed SQL expression. Each node class
// computes one kind of result into a typed value that the node keeps
// (Value), so that evaluation allocates little: a parent evaluates its
// children, copies what it needs and writes its own result into its own
// value.
//
// Evaluate returns a reference to the node's Value: it stays valid until the
// node is evaluated again or freed. A receiver copies it before changing it.
//
// Besides evaluation a node answers the questions the query plan asks while
// it is built (resolvable in an operator, equality join, result type and
// size, aggregates, constants) and binds its field references to columns of
// a plan operator.
//
// Ownership: a node owns its children and its Value. Bound plan operators
// and the dataset of an evaluation are borrowed.
// Thread use: none; a tree is used by one thread at a time.
//
// Invariants:
//   1. No entry of Children is null.
//   2. The number of children fits the node's code (the parser builds them
//      so); a node asked for a child it lacks raises QTblException 76.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/tbl_value.h"
#include "platform/field_type.h"

namespace vl {

class TQuorAO;
class TQuorExprDataset;
struct TQTblSelectListItem;
class TQTblExprNode;

using TQTblExprNodePtr = std::unique_ptr<TQTblExprNode>;

// The operator and function codes (NodeType). DO NOT RENUMBER: OperatorToStr
// names them by these numbers.
enum TQTblNodeCode : uint8_t {
  ncNone = 0,
  ncEqual = 1, ncNotEqual = 2, ncGreater = 3, ncLess = 4, ncGreaterEqual = 5, ncLessEqual = 6,
  ncNot = 7, ncAnd = 8, ncOr = 9, ncIn = 10, ncNotIn = 11, ncBetween = 12, ncNotBetween = 13,
  ncLike = 14, ncNotLike = 15, ncIsNullFunction = 16, ncIsNull = 17, ncIsNotNull = 18,
  ncIsTrue = 19, ncIsFalse = 20,
  ncSum = 21, ncNegate = 22, ncMultiply = 23, ncDivide = 24, ncConcat = 26,
  ncUpper = 27, ncLower = 28, ncTrim = 29, ncLTrim = 30, ncRTrim = 31, ncLength = 32,
  ncPos = 33, ncSubstring = 34,
  ncAggSum = 35, ncAggAvg = 36, ncAggMin = 37, ncAggMax = 38, ncAggCount = 39,
  ncAggCountAll = 40,
  ncSysDate = 41, ncCurrentDate = 42, ncCurrentTime = 43, ncToDate = 44, ncToString = 45,
  ncYear = 46, ncQuarter = 47, ncMonth = 48, ncDay = 49, ncWeekDay = 50, ncDayOfWeek = 51,
  ncDayName = 52, ncMonthName = 53, ncHour = 54, ncMinute = 55, ncSecond = 56, ncMSecond = 57,
  ncAbs = 58, ncCeiling = 59, ncFloor = 60, ncMod = 61, ncPower = 62, ncRandom = 63,
  ncRound = 64, ncSign = 65, ncTruncate = 66,
  ncBitNot = 67, ncBitAnd = 68, ncBitOr = 69, ncShl = 70, ncShr = 71, ncXor = 72, ncHex = 73,
  ncCast = 74,
};

class TQTblExprNode {
 public:
  TQTblExprNode() = default;
  explicit TQTblExprNode(uint8_t code) : NodeType(code) {}
  TQTblExprNode(uint8_t code, TQTblExprNodePtr a, TQTblExprNodePtr b = nullptr,
                TQTblExprNodePtr c = nullptr);
  virtual ~TQTblExprNode();
  TQTblExprNode& operator=(const TQTblExprNode&) = delete;

  // A deep copy of the subtree (children, code, fields; Value included).
  virtual TQTblExprNodePtr Clone() const = 0;
  // The class name, for Dump.
  virtual std::string_view ClassName() const = 0;

  // Whether the subtree can be evaluated on the rows of op.
  virtual bool IsResolvable(TQuorAO* op);
  // The subtree as SQL-like text, for messages.
  virtual void GetText(TQuorAO* op, std::string& text);
  // An "=" between a field of left and a field of right.
  virtual bool IsEquiJoin(TQuorAO* left, TQuorAO* right);
  // Field references that name a select-list alias take the item's field.
  virtual void ResolveAliases(std::span<const TQTblSelectListItem> items);
  // Field references find their columns in op.
  virtual void Bind(TQuorAO* op);
  // Computes the node's value for the current row: of dataset when given,
  // else of the bound operator.
  virtual const TQTblValue& Evaluate(TQuorExprDataset* dataset) = 0;
  virtual void StartAggregate();
  virtual void Accumulate();
  virtual int32_t GetDataSize();
  virtual TFieldType GetDataType();
  virtual bool IsAggregate();
  virtual bool IsConstant();
  virtual void Dump(int32_t level, std::string& text);

  // Appends a child (the parser builds trees this way).
  void AddChild(TQTblExprNodePtr child);
  // Child i; QTblException 76 when the node has no such child.
  TQTblExprNode& Arg(size_t i);

  std::vector<TQTblExprNodePtr> Children;
  // Levels of the subtree, 1 for a leaf; kept by AddChild. The parser bounds
  // it, so that evaluating, copying and freeing a tree never recurse deeper.
  int32_t Height = 1;
  uint8_t NodeType = ncNone;
  TQTblValue Value;
  char IndentChar = ' ';

 protected:
  // Copies code and Value and clones every child (the base of Clone).
  TQTblExprNode(const TQTblExprNode& other);

  // The result size summed over the children by their types (the rule of
  // concatenation, MIN, MAX and CAST); doubled for a wide-string result when
  // double_wide is set.
  int32_t ChildrenSizeSum(bool double_wide);
  // The base rule: only String, Bytes and WideString results of the codes
  // 21, 26, 37, 38 and 74 have a size.
  int32_t BaseDataSize();
  // The first Dump line: indent, "(", the code's text, ") ", the class name.
  void DumpHeader(int32_t level, std::string& text, std::string_view tail);
  void DumpChildren(int32_t level, std::string& text);
};

// Makes Clone of a class whose copy constructor copies its own fields.
template <class T>
TQTblExprNodePtr CloneNode(const T& node) {
  return std::make_unique<T>(node);
}

}  // namespace vl
