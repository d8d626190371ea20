// A memory database for plan-operator tests: small tables made from a
// column list and rows, operators built over them, expressions parsed from
// text, and the rows an operator shows rendered as text ("NULL" for null,
// values joined by "|").
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/tbl_exception.h"
#include "base/tbl_value.h"
#include "base/value_convert.h"
#include "engine/quor_table.h"
#include "engine/tests/dataset_fixture.h"
#include "platform/exception.h"
#include "sql/expression.h"
#include "sql/lexer.h"
#include "sql/plan_single_table.h"
#include "sql/tests/fake_operator.h"

namespace vl::testing {

struct ColumnSpec {
  std::string name;
  TFieldType type;
  int32_t size = 0;
};

// The memory database "MEMORY" is the dataset tests' own.
class PlanFixture : public DatasetFixture {
 protected:
  using DatasetFixture::MakeTable;

  // Creates an in-memory table holding rows (values in column order).
  void MakeTable(const std::string& name, const std::vector<ColumnSpec>& columns,
                 const std::vector<std::vector<TQTblValue>>& rows) {
    TQuorTable table;
    table.SetDatabaseName("MEMORY");
    table.SetInMemory(true);
    table.SetTableName(name);
    for (const ColumnSpec& c : columns) table.FieldDefs().Add(c.name, c.type, c.size);
    table.CreateTable();
    table.Open();
    for (const auto& row : rows) {
      table.InsertDirect();
      for (size_t k = 0; k < row.size(); ++k) {
        TQTblValue v(row[k]);
        if (!v.IsNull() && v.FieldType() != columns[k].type) ConvertValue(v, columns[k].type);
        table.SetFieldValue(v, static_cast<int32_t>(k));
      }
      table.PostDirect();
    }
    table.Close();
  }

  static std::unique_ptr<TQuorAOTable> Table(const std::string& name, const std::string& alias = {}) {
    return std::make_unique<TQuorAOTable>(name, "", true, "", "", "MEMORY", alias);
  }

  // A parsed condition or value expression.
  static std::unique_ptr<TQTblExpression> Parse(std::string_view sql, bool condition) {
    TQuorLexer lexer(sql);
    lexer.NextCommand();
    TQTblExpression parsed(&lexer);
    condition ? parsed.ParseSearchCondition() : parsed.ParseValueExpression();
    return std::make_unique<TQTblExpression>(std::move(parsed.Root));
  }
  static std::unique_ptr<TQTblExpression> Condition(std::string_view sql) { return Parse(sql, true); }
  static std::unique_ptr<TQTblExpression> Value(std::string_view sql) { return Parse(sql, false); }

  // Select-list items: "a", "t.a", "t.*", "a AS x" (field items) and
  // "=expr AS x" (computed items).
  static std::vector<TQTblSelectListItem> Items(const std::vector<std::string>& texts) {
    std::vector<TQTblSelectListItem> items;
    for (std::string text : texts) {
      TQTblSelectListItem item;
      const size_t as = text.find(" AS ");
      if (as != std::string::npos) {
        item.Alias = text.substr(as + 4);
        text.resize(as);
      }
      if (text[0] == '=') {
        item.IsExpression = true;
        item.Expression = Value(text.substr(1));
      } else {
        const size_t dot = text.find('.');
        if (dot != std::string::npos) {
          item.TableName = text.substr(0, dot);
          text = text.substr(dot + 1);
        }
        item.FieldName = text;
        item.AllFields = text == "*";
      }
      items.push_back(std::move(item));
    }
    return items;
  }

  static std::string Text(const TQTblValue& value) {
    if (value.IsNull()) return "NULL";
    TQTblValue text(value);
    ConvertValue(text, ftString);
    return ValueGetString(text);
  }

  // The rows the executed operator shows: its selected columns, or every
  // column that is not hidden.
  static std::vector<std::string> Rows(TQuorAO& op) {
    std::vector<int32_t> columns;
    for (int32_t k = 0; k < op.SelectedColumns.Count(); ++k) columns.push_back(op.SelectedColumns[k]);
    if (columns.empty()) {
      for (int32_t c = 0; c < op.ColumnCount(); ++c)
        if (!op.Columns[static_cast<size_t>(c)].Hidden) columns.push_back(c);
    }
    std::vector<std::string> rows;
    for (op.First(); !op.Eof(); op.Next()) {
      std::string row;
      for (size_t k = 0; k < columns.size(); ++k) {
        TQTblValue value;
        op.GetColumnValue(value, columns[k], true, true);
        if (k > 0) row += "|";
        row += Text(value);
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The rows of a result table as a dataset shows them (projection, index,
  // DISTINCT and TOP applied), through its fields.
  static std::vector<std::string> TableRows(TQuorTable& table) {
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (int f = 0; f < table.FieldCount(); ++f) {
        if (f > 0) row += "|";
        TField& field = *table.FieldByNumber(f + 1);
        row += field.IsNull() ? "NULL" : field.AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The native code of the QTblException that body raises; 0 when none, -1
  // for another exception.
  template <typename Body>
  static int32_t ErrorOf(Body body) {
    try {
      body();
    } catch (const QTblException& e) {
      return e.NativeError();
    } catch (const Exception&) {
      return -1;
    }
    return 0;
  }
};

}  // namespace vl::testing
