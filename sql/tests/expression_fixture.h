// Helpers of the expression tests: parse a text against the fake table "t",
// render trees and values as short text, and catch the engine's errors as
// their code and message.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/tbl_exception.h"
#include "base/value_convert.h"
#include "base/value_types.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "sql/expr_node_const.h"
#include "sql/expr_node_field.h"
#include "sql/expr_node_sub_query.h"
#include "sql/expression.h"
#include "sql/lexer.h"
#include "sql/tests/fake_operator.h"

namespace vl::testing {

// "Type:text" of a value, "null:Type" for a null one.
inline std::string Show(const TQTblValue& value) {
  if (value.IsNull()) return "null:" + std::string(FieldTypeToStr(value.FieldType()));
  TQTblValue text(value);
  ConvertValue(text, ftString);
  return std::string(FieldTypeToStr(value.FieldType())) + ":" + ValueGetString(text);
}

// A tree as text: OP(child,...), fields by name, constants by value.
inline std::string Render(TQTblExprNode& node) {
  if (auto* c = dynamic_cast<TQTblExprNodeConst*>(&node)) {
    if (c->Value.IsNull()) return "NULL";
    if (c->Value.FieldType() == ftString) return "'" + ValueGetString(c->Value) + "'";
    return Show(c->Value).substr(Show(c->Value).find(':') + 1);
  }
  if (auto* f = dynamic_cast<TQTblExprNodeField*>(&node)) return f->QualifiedName();
  std::string out;
  if (auto* q = dynamic_cast<TQTblExprNodeSubQuery*>(&node)) {
    out = std::string(q->ClassName().substr(13)) + (q->NotFlag ? "[NOT]" : "") + "{" + q->SQLText + "}";
  } else {
    const std::string_view name = OperatorToStr(node.NodeType);
    out = name == "unknown" ? "#" + std::to_string(node.NodeType) : std::string(name);
  }
  if (node.Children.empty()) return out;
  out += "(";
  for (size_t i = 0; i < node.Children.size(); ++i) {
    if (i > 0) out += ",";
    out += Render(*node.Children[i]);
  }
  return out + ")";
}

// The standard table "t": a Integer, b String(10), c Integer, d DateTime,
// f Float, w WideString(8), s String(5); two rows.
inline std::unique_ptr<FakeOperator> MakeTable() {
  auto t = std::make_unique<FakeOperator>("t", "x");
  t->AddColumn("a", ftInteger);
  t->AddColumn("b", ftString, 10);
  t->AddColumn("c", ftInteger);
  t->AddColumn("d", ftDateTime);
  t->AddColumn("f", ftFloat);
  t->AddColumn("w", ftWideString, 8);
  t->AddColumn("s", ftString, 5);
  t->AddColumn("Order Date", ftDateTime);
  // Sunday 2021-03-14 10:20:30.456
  const double sunday = EncodeDate(2021, 3, 14) + EncodeTime(10, 20, 30, 456);
  t->AddRow({Int(3), Str("abc"), Null(ftInteger), DateTime(sunday), Flt(2.5), Wide(u"wide"),
             Null(ftString), DateTime(sunday)});
  t->AddRow({Int(-7), Str("Xyz"), Int(4), DateTime(EncodeDate(1999, 12, 31)), Flt(-0.5),
             Null(ftWideString), Str("s"), Null(ftDateTime)});
  return t;
}

enum class Kind { Value, Condition };

// The outcome of parsing (and evaluating) one text: the tree, the value or
// the error, and where the parse stopped.
struct Outcome {
  std::string tree;
  std::string value;
  int32_t error = 0;  // QTblException code; -1 another vl::Exception
  std::string message;
  bool consumed_all = false;
};

inline Outcome ParseText(std::string_view sql, Kind kind, TQuorAO* op, bool evaluate,
                         const TParamSource* params = nullptr) {
  Outcome out;
  try {
    TQuorLexer lexer(sql, params);
    if (!lexer.NextCommand()) return out;
    TQTblExpression expression(&lexer);
    if (kind == Kind::Value) {
      expression.ParseValueExpression();
    } else {
      expression.ParseSearchCondition();
    }
    TToken token;
    out.consumed_all = !lexer.GetCurrentToken(token);
    if (expression.IsEmpty()) return out;
    out.tree = Render(*expression.Root);
    if (!evaluate) return out;
    expression.Bind(op);
    TQTblValue value;
    expression.Evaluate(nullptr, value);
    out.value = Show(value);
  } catch (const QTblException& e) {
    out.error = e.NativeError();
    out.message = e.Message();
  } catch (const Exception& e) {
    out.error = -1;
    out.message = e.Message();
  }
  return out;
}

}  // namespace vl::testing
