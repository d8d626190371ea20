/*
 * Computes ISNULL from one or two arguments, leaving the second unevaluated unless the first is
 * null. The declared type and size come from both arguments, while the value returned is a copy of
 * just one of them.
 */
#include "sql/expr_node_is_null_function.h"

#include <algorithm>
#include <string>

#include "base/tbl_exception.h"
#include "base/value_types.h"

namespace vl {

const TQTblValue& TQTblExprNodeIsNullFunction::Evaluate(TQuorExprDataset* dataset) {
  const TQTblValue& first = Arg(0).Evaluate(dataset);
  if (Children.size() < 2) {
    ValueSetBoolean(Value, first.IsNull());
    return Value;
  }
  if (!first.IsNull()) {
    ValueCopy(first, Value);
    return Value;
  }
  if (FirstType == ftUnknown && SecondType == ftUnknown) {
    FirstType = Children[0]->GetDataType();
    SecondType = Children[1]->GetDataType();
  }
  // Reached only when the first argument is null, so arguments of different types raise no error
  // on rows where the first has a value.
  if (FirstType != SecondType) {
    throw QTblException::Fmt(68, {std::string("ISNULL"), int64_t{FirstType},
                                  int64_t{SecondType}});
  }
  ValueCopy(Children[1]->Evaluate(dataset), Value);
  return Value;
}

TFieldType TQTblExprNodeIsNullFunction::GetDataType() {
  if (Children.size() < 2) return ftBoolean;
  return GetCommonType(Children[0]->GetDataType(), Children[1]->GetDataType());
}

int32_t TQTblExprNodeIsNullFunction::GetDataSize() {
  if (Children.size() < 2) return 0;
  return std::max(Children[0]->GetDataSize(), Children[1]->GetDataSize());
}

}  // namespace vl
