/*
 * Evaluates an operator in place: the node's own Value starts as a copy of the first operand and
 * is then modified, so the child's value stays intact. Type and size are worked out separately
 * from the operator and the children, without evaluating anything, so a change to an operator's
 * result has to be matched in GetDataType and, for text results, in GetDataSize.
 */
#include "sql/expr_node_arithmetic.h"

#include "base/value_arithmetic.h"
#include "base/value_types.h"
#include "platform/exception.h"

namespace vl {

const TQTblValue& TQTblExprNodeArithmetic::Evaluate(TQuorExprDataset* dataset) {
  // Without children there is no first operand to fetch, so this form must be handled before
  // Arg(0) is read.
  if (NodeType == ncRandom && Children.empty()) {
    ValueRandom(Value, false);
    return Value;
  }
  ValueCopy(Arg(0).Evaluate(dataset), Value);
  switch (NodeType) {
    case ncSum:
      // A null operand, first or later, makes the whole sum null.
      for (size_t i = 1; i < Children.size() && !Value.IsNull(); ++i) {
        const TQTblValue& operand = Children[i]->Evaluate(dataset);
        if (operand.IsNull()) {
          // The null keeps the type the sum had reached so far.
          ValueSetNull(Value, Value.FieldType());
        } else {
          ValueAdd(Value, operand, false);
        }
      }
      break;
    case ncNegate: ValueNegate(Value); break;
    case ncMultiply: ValueMultiply(Value, Arg(1).Evaluate(dataset)); break;
    case ncDivide: ValueDivide(Value, Arg(1).Evaluate(dataset)); break;
    case ncMod: ValueMod(Value, Arg(1).Evaluate(dataset)); break;
    case ncBitNot: ValueBitNot(Value); break;
    case ncBitAnd: ValueBitAnd(Value, Arg(1).Evaluate(dataset)); break;
    case ncBitOr: ValueBitOr(Value, Arg(1).Evaluate(dataset)); break;
    case ncShl: ValueShl(Value, Arg(1).Evaluate(dataset)); break;
    case ncShr: ValueShr(Value, Arg(1).Evaluate(dataset)); break;
    case ncXor: ValueXor(Value, Arg(1).Evaluate(dataset)); break;
    case ncAbs: ValueAbs(Value); break;
    case ncCeiling: ValueCeiling(Value); break;
    case ncFloor: ValueFloor(Value); break;
    case ncSign: ValueSign(Value); break;
    case ncPower: ValuePower(Value, Arg(1).Evaluate(dataset)); break;
    case ncRandom: ValueRandom(Value, true); break;
    case ncRound:
    case ncTruncate:
    case ncHex: {
      const bool second = Children.size() > 1;
      // With one argument, b is only a filler copied from Value, and the flag second tells the
      // operation whether it was really given. Being a copy, it doesn't change while Value is
      // rewritten.
      const TQTblValue b(second ? Children[1]->Evaluate(dataset) : Value);
      if (NodeType == ncRound) {
        ValueRound(Value, b, second);
      } else if (NodeType == ncTruncate) {
        ValueTruncate(Value, b, second);
      } else {
        ValueToHex(Value, b, second);
      }
      break;
    }
    default: throw Exception("Unknown Operator");
  }
  return Value;
}

TFieldType TQTblExprNodeArithmetic::GetDataType() {
  switch (NodeType) {
    case ncDivide: return ftFloat;
    case ncMod: return ftLargeint;
    case ncCeiling:
    case ncFloor:
    case ncSign: return ftInteger;
    case ncPower:
      // A fractional exponent gives a Float even for an integer base.
      return Children.size() > 1 && IsIntegerType(Children[0]->GetDataType()) &&
                     IsIntegerType(Children[1]->GetDataType())
                 ? ftLargeint
                 : ftFloat;
    case ncRandom: return Children.empty() ? ftFloat : ftLargeint;
    case ncRound:
    case ncTruncate:
      // An integer argument stays as it is, in its own type.
      if (!Children.empty() && IsIntegerType(Children[0]->GetDataType())) {
        return Children[0]->GetDataType();
      }
      // For a non-integer argument the digits operand decides: ROUND(2.57) is declared Integer,
      // ROUND(2.57, 1) Float.
      return Children.size() > 1 ? ftFloat : ftInteger;
    case ncHex: return ftString;
    default: return TQTblExprNode::GetDataType();
  }
}

int32_t TQTblExprNodeArithmetic::GetDataSize() {
  if (NodeType == ncHex) return HexDataSize();
  // Apart from HEX, only a sum or concatenation of text or bytes reports a size; all other results
  // report 0.
  if (NodeType != ncSum && NodeType != ncConcat) return 0;
  const TFieldType type = GetDataType();
  if (type != ftString && type != ftBytes && type != ftWideString) return 0;
  return ChildrenSizeSum(false);
}

int32_t TQTblExprNodeArithmetic::HexDataSize() {
  if (Children.empty()) return 0;
  TQTblExprNode& argument = *Children[0];
  int64_t size = 0;
  switch (argument.GetDataType()) {
    case ftString:
    // Two hex digits per unit of declared size, computed in 64 bits because doubling a large size
    // could overflow int32_t; the return caps it at INT32_MAX.
    case ftWideString: size = 2 * int64_t{argument.GetDataSize()}; break;
    case ftSmallint:
    // The integer widths equal two digits per byte plus one: 2 bytes give 5, 4 give 9, 8 give 17.
    case ftWord: size = 5; break;
    case ftInteger:
    case ftAutoInc: size = 9; break;
    case ftLargeint: size = 17; break;
    default: break;
  }
  if (Children.size() > 1) {
    // Reads the stored value without evaluating the child. A literal holds its value from
    // construction, so its style is known before any row is read.
    const TQTblValue& style = Children[1]->Value;
    if (!style.IsNull() && style.FieldType() == ftInteger) {
      const int32_t kind = ValueGetInteger(style);
      if (kind == 1) size += 1;
      // An Integer argument with style 2 thus gets 9 + 2 = 11.
      if (kind == 2) size += 2;
    }
  }
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

}  // namespace vl
