#include "sql/expr_node_boolean.h"

#include <string>

#include "base/like_match.h"
#include "base/tbl_exception.h"
#include "base/value_compare.h"
#include "base/value_convert.h"
#include "base/value_types.h"
#include "platform/exception.h"

namespace vl {

namespace {

// The value taken as a Boolean: 1 true, 0 false, -1 null.
int TruthOf(const TQTblValue& value) {
  if (value.IsNull()) return -1;
  if (value.FieldType() == ftBoolean) return ValueGetBoolean(value) ? 1 : 0;
  TQTblValue copy(value);
  ConvertValue(copy, ftBoolean);
  if (copy.IsNull()) return -1;
  return ValueGetBoolean(copy) ? 1 : 0;
}

}  // namespace

bool IsAndNode(const TQTblExprNode* node) {
  return node != nullptr && node->NodeType == ncAnd &&
         dynamic_cast<const TQTblExprNodeBoolean*>(node) != nullptr;
}

const TQTblValue& TQTblExprNodeBoolean::Evaluate(TQuorExprDataset* dataset) {
  switch (NodeType) {
    case ncNot: EvaluateNot(dataset); break;
    case ncAnd: EvaluateAnd(dataset); break;
    case ncOr: EvaluateOr(dataset); break;
    case ncIn:
    case ncNotIn:
      EvaluateIn(dataset);
      if (NodeType == ncNotIn) NegateValue();
      break;
    case ncBetween:
    case ncNotBetween:
      EvaluateBetween(dataset);
      if (NodeType == ncNotBetween) NegateValue();
      break;
    case ncLike:
    case ncNotLike:
      EvaluateLike(dataset);
      if (NodeType == ncNotLike) NegateValue();
      break;
    case ncIsNull: ValueSetBoolean(Value, Arg(0).Evaluate(dataset).IsNull()); break;
    case ncIsNotNull: ValueSetBoolean(Value, !Arg(0).Evaluate(dataset).IsNull()); break;
    // Never null: an unknown operand is neither TRUE nor FALSE.
    case ncIsTrue: ValueSetBoolean(Value, TruthOf(Arg(0).Evaluate(dataset)) == 1); break;
    case ncIsFalse: ValueSetBoolean(Value, TruthOf(Arg(0).Evaluate(dataset)) == 0); break;
    default: throw Exception("Unknown Operator");
  }
  return Value;
}

void TQTblExprNodeBoolean::NegateValue() {
  if (!Value.IsNull()) ValueSetBoolean(Value, !ValueGetBoolean(Value));
}

// NOT: null gives null; anything else is taken as a Boolean and negated.
void TQTblExprNodeBoolean::EvaluateNot(TQuorExprDataset* dataset) {
  const int truth = TruthOf(Arg(0).Evaluate(dataset));
  if (truth < 0) {
    ValueSetNull(Value, ftBoolean);
  } else {
    ValueSetBoolean(Value, truth == 0);
  }
}

// AND: the first False child makes the result False and stops; otherwise a
// null child makes it null. False wins over null wherever the null stands,
// so that NOT (x = 1 AND y = 2) keeps a row with x null and y = 3.
void TQTblExprNodeBoolean::EvaluateAnd(TQuorExprDataset* dataset) {
  if (Children.empty()) throw QTblException(76);
  bool saw_null = false;
  for (const TQTblExprNodePtr& child : Children) {
    const int truth = TruthOf(child->Evaluate(dataset));
    if (truth == 0) {
      ValueSetBoolean(Value, false);
      return;
    }
    if (truth < 0) saw_null = true;
  }
  if (saw_null) {
    ValueSetNull(Value, ftBoolean);
  } else {
    ValueSetBoolean(Value, true);
  }
}

// OR: a null child makes the result null and the evaluation goes on; the
// first True child makes it True and stops.
void TQTblExprNodeBoolean::EvaluateOr(TQuorExprDataset* dataset) {
  if (Children.empty()) throw QTblException(76);
  bool saw_null = false;
  for (const TQTblExprNodePtr& child : Children) {
    const int truth = TruthOf(child->Evaluate(dataset));
    if (truth > 0) {
      ValueSetBoolean(Value, true);
      return;
    }
    if (truth < 0) saw_null = true;
  }
  if (saw_null) {
    ValueSetNull(Value, ftBoolean);
  } else {
    ValueSetBoolean(Value, false);
  }
}

// IN: a null left operand gives null; a null item makes the result null
// unless a later item is equal.
void TQTblExprNodeBoolean::EvaluateIn(TQuorExprDataset* dataset) {
  const TQTblValue& first = Arg(0).Evaluate(dataset);
  if (first.IsNull()) {
    ValueSetNull(Value, ftBoolean);
    return;
  }
  const TQTblValue left(first);
  bool saw_null = false;
  for (size_t i = 1; i < Children.size(); ++i) {
    TQTblValue item(Children[i]->Evaluate(dataset));
    if (item.IsNull()) {
      saw_null = true;
      continue;
    }
    TQTblValue probe(left);
    if (CompareValues(probe, item, false, false) == kCompareEqual) {
      ValueSetBoolean(Value, true);
      return;
    }
  }
  if (saw_null) {
    ValueSetNull(Value, ftBoolean);
  } else {
    ValueSetBoolean(Value, false);
  }
}

// BETWEEN: both bounds inclusive; a null bound gives null unless the other
// bound already decided False.
void TQTblExprNodeBoolean::EvaluateBetween(TQuorExprDataset* dataset) {
  TQTblValue value(Arg(0).Evaluate(dataset));
  if (value.IsNull()) {
    ValueSetNull(Value, ftBoolean);
    return;
  }
  TQTblValue low(Arg(1).Evaluate(dataset));
  TQTblValue high(Arg(2).Evaluate(dataset));
  bool result = true;
  bool unknown = false;
  if (low.IsNull()) {
    unknown = true;
  } else {
    TQTblValue probe(value);
    if (CompareValues(probe, low, false, false) == kCompareLess) result = false;
  }
  if (high.IsNull()) {
    unknown = true;
  } else {
    TQTblValue probe(value);
    if (CompareValues(probe, high, false, false) == kCompareGreater) result = false;
  }
  if (result && unknown) {
    ValueSetNull(Value, ftBoolean);
  } else {
    ValueSetBoolean(Value, result);
  }
}

// LIKE: text and pattern meet in their common type, String or WideString (a
// null operand takes part as an empty text); case-sensitive.
void TQTblExprNodeBoolean::EvaluateLike(TQuorExprDataset* dataset) {
  const TQTblValue& text_value = Arg(0).Evaluate(dataset);
  const TQTblValue& pattern_value = Arg(1).Evaluate(dataset);
  // Two texts of one type (a field against its pattern, the usual case)
  // match in place: no copy of either for every row.
  if (!text_value.IsNull() && !pattern_value.IsNull() &&
      text_value.FieldType() == pattern_value.FieldType() &&
      GetCommonType(text_value.FieldType(), pattern_value.FieldType()) == text_value.FieldType() &&
      IsStringType(text_value.FieldType())) {
    ValueSetBoolean(Value, text_value.FieldType() == ftWideString
                               ? MatchLikeW(ValueGetWideString(text_value),
                                            ValueGetWideString(pattern_value), false)
                               : MatchLike(ValueTextView(text_value), ValueTextView(pattern_value),
                                           false));
    return;
  }
  TQTblValue text(text_value);
  TQTblValue pattern(pattern_value);
  // A null keeps its type (an empty text is a null String) and has its say
  // in the common type like any value: a memo or a number meets an empty
  // text in String. Only a null of no type (the NULL literal) stands for an
  // empty text of its own.
  auto type_of = [](const TQTblValue& value) {
    return value.FieldType() == ftUnknown ? TFieldType{ftString} : value.FieldType();
  };
  const TFieldType type = GetCommonType(type_of(text), type_of(pattern));
  if (!IsStringType(type)) throw QTblException::Fmt(2114, {std::string("LIKE")});
  ConvertValue(text, type);
  ConvertValue(pattern, type);
  bool matched;
  if (type == ftWideString) {
    matched = MatchLikeW(ValueGetWideString(text), ValueGetWideString(pattern), false);
  } else {
    matched = MatchLike(ValueTextView(text), ValueTextView(pattern), false);
  }
  ValueSetBoolean(Value, matched);
}

}  // namespace vl
