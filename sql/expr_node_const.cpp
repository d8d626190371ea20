/*
 * Serves a value fixed at construction: evaluation returns it with no work and no dataset, and
 * type and size are read from it directly.
 */
#include "sql/expr_node_const.h"

#include <utility>

#include "base/value_convert.h"
#include "base/value_types.h"
#include "platform/text.h"

namespace vl {

TQTblExprNodeConst::TQTblExprNodeConst(TQTblValue value) { Value = std::move(value); }

bool TQTblExprNodeConst::IsResolvable(TQuorAO*) { return true; }

void TQTblExprNodeConst::GetText(TQuorAO*, std::string& text) {
  text = ValueGetString(Value);
  if (Value.FieldType() == ftString) {
    std::string quoted = "'";
    for (const char c : text) {
      quoted += c;
      // Doubles embedded quotes so the text reads back as one literal: O'Neil becomes 'O''Neil'.
      if (c == '\'') quoted += '\'';
    }
    quoted += '\'';
    text = std::move(quoted);
  }
}

const TQTblValue& TQTblExprNodeConst::Evaluate(TQuorExprDataset*) { return Value; }

int32_t TQTblExprNodeConst::GetDataSize() {
  // Only a String literal reports a size, its length in bytes; other types, WideString included,
  // give 0.
  if (Value.FieldType() != ftString) return 0;
  return static_cast<int32_t>(ValueTextView(Value).size());
}

TFieldType TQTblExprNodeConst::GetDataType() { return Value.FieldType(); }

void TQTblExprNodeConst::Dump(int32_t level, std::string& text) {
  std::string shown;
  try {
    // Converts a copy, so dumping never changes the literal's type.
    TQTblValue copy(Value);
    ConvertValue(copy, ftString);
    shown = ValueGetString(copy);
  } catch (const Exception&) {
    // A value without a text form is dumped with none.
  }
  // Indents by two characters per level and treats a negative level as 0.
  text.append(static_cast<size_t>(2 * (level < 0 ? 0 : level)), IndentChar);
  text += '(';
  text += shown;
  text += ")  ";
  text += FieldTypeToStr(Value.FieldType());
  text += "  <const>\r\n";
}

}  // namespace vl
