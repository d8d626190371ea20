// TSearchOperation: one step of a parsed filter, find, master/detail or
// locate condition. A parsed expression is a flat list of them in written
// (infix) order: the text  a = 1 and (b = 2 or not c = 3)  is
//
//   condition a, and, opening bracket, condition b, or, not, condition c,
//   closing bracket
//
// Only conditions carry a field, an operator and a value; the other kinds use
// nothing but Kind.
//
// Ownership: an operation owns its value buffer; copying copies it, moving
// hands it over. Whoever holds the operation (the search parser, the locate
// driver) releases the buffer with it.
// Thread use: a plain value type.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class TSearchOperationKind : uint8_t {
  Condition = 0,
  Not = 1,
  And = 2,
  Or = 3,
  OpenBracket = 4,
  CloseBracket = 5,
};

// The operator of a condition: its position in SearchOperators.
enum class TSearchOperator : uint8_t {
  Equal = 0,
  NotEqual = 1,
  LessOrEqual = 2,
  GreaterOrEqual = 3,
  Less = 4,
  Greater = 5,
  Like = 6,
  NotLike = 7,
  IsNull = 8,
  IsNotNull = 9,
};

// The operator texts, tried in this order when a condition is read (so "<="
// wins over "<" and "is null" is tried before "is not null").
inline constexpr std::array<std::string_view, 10> SearchOperators = {
    "=", "<>", "<=", ">=", "<", ">", "like", "not like", "is null", "is not null",
};

struct TSearchOperation {
  TSearchOperationKind Kind = TSearchOperationKind::Condition;
  // Table field number of the condition's field; -1 is the hidden record-id
  // field.
  int32_t FieldNo = 0;
  // The field name as written, without square brackets.
  std::string FieldName;
  // Value preparation may rewrite it: IsNull becomes Equal and IsNotNull
  // becomes NotEqual, compared with a null value.
  TSearchOperator Operator = TSearchOperator::Equal;
  // String values compare as prefixes of the record's text.
  bool Partial = false;
  // The value in the field's stored form, made by the dataset's
  // PrepareValueBuffer (a record buffer, possibly followed by data of the
  // dataset's own such as a LIKE pattern); empty for non-conditions.
  std::vector<uint8_t> Value;
};

using TSearchOperations = std::vector<TSearchOperation>;

}  // namespace vl
