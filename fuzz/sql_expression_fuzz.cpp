// Parses every statement of arbitrary bytes as a search condition and as a
// value expression, binds the tree to a small table of typed columns and
// evaluates it on each row, aggregating over all of them. The engine's own
// errors are expected; an internal error or any other exception is a
// failure, and so is a crash or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/tbl_exception.h"
#include "platform/exception.h"
#include "sql/expression.h"
#include "sql/lexer.h"
#include "sql/tests/expression_fixture.h"

namespace {

void Exercise(vl::TQuorLexer& lexer, vl::testing::FakeOperator& table, bool condition) {
  vl::TQTblExpression expression(&lexer);
  vl::TToken token;
  lexer.SetPosition(0, token);
  if (condition) {
    expression.ParseSearchCondition();
  } else {
    expression.ParseValueExpression();
  }
  if (expression.IsEmpty()) return;
  expression.Bind(&table);
  expression.GetDataType();
  expression.GetDataSize();
  std::string text;
  expression.Root->Dump(0, text);
  expression.StartAggregate();
  vl::TQTblValue value;
  for (size_t row = 0; row < table.RowCount(); ++row) {
    table.SetRow(row);
    expression.Accumulate();
    try {
      expression.Evaluate(nullptr, value);
    } catch (const vl::EInternalError&) {
      throw;
    } catch (const vl::Exception&) {
      // The engine's own error for this row; the next row is tried.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  try {
    vl::TQuorLexer lexer(sql);
    auto table = vl::testing::MakeTable();
    while (lexer.NextCommand()) {
      for (const bool condition : {true, false}) {
        try {
          Exercise(lexer, *table, condition);
        } catch (const vl::EInternalError&) {
          throw;
        } catch (const vl::Exception&) {
        }
      }
    }
  } catch (const vl::EInternalError&) {
    throw;
  } catch (const vl::Exception&) {
  }
  return 0;
}
