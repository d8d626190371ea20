// A plan operator for tests: a few rows of typed columns held in memory, one
// of them current. Columns are matched by name and by the operator's table
// name or alias, without ASCII case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/int_array.h"
#include "base/tbl_exception.h"
#include "base/tbl_value.h"
#include "sql/expr_dataset.h"
#include "sql/plan_operator.h"

namespace vl::testing {

// Folds only a to z. Bytes of multibyte UTF-8 characters pass unchanged, so the result does not
// depend on the locale.
inline std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

class FakeOperator : public TQuorAO {
 public:
  FakeOperator(std::string table_name, std::string alias = {})
      : TQuorAO(nullptr, nullptr, std::move(alias), std::move(table_name)) {}

  // Columns are numbered from 0 in the order they are added, and the values of a row must follow
  // that order.
  void AddColumn(std::string name, TFieldType type, int32_t size = 0) {
    TQTblFieldLink link;
    link.Name = std::move(name);
    link.DataType = type;
    link.Size = size;
    Columns.push_back(std::move(link));
  }
  void AddRow(std::vector<TQTblValue> row) { rows_.push_back(std::move(row)); }
  // The row number is not checked here; one past the end shows up as std::out_of_range when
  // GetColumnValue reads it.
  void SetRow(size_t row) { current_ = row; }
  size_t RowCount() const { return rows_.size(); }

  int32_t FindColumns(std::string_view field_name, std::string_view table_name, bool,
                      TtvIntArray* found, bool) override {
    // An empty table_name accepts the operator whatever it is called. Because of that first test,
    // an operator without an alias is never matched through its empty Alias.
    if (!table_name.empty() && Upper(table_name) != Upper(TableName) &&
        Upper(table_name) != Upper(Alias)) {
      return 0;
    }
    int32_t count = 0;
    for (int32_t i = 0; i < ColumnCount(); ++i) {
      // "*" matches every column. Columns of the same name are each counted, so a result above 1
      // for a plain name means it is ambiguous.
      if (field_name == "*" || Upper(Columns[static_cast<size_t>(i)].Name) == Upper(field_name)) {
        ++count;
        // found may be null when only the count is wanted. Matches are appended without clearing
        // the array, which lets a join collect both sides in one.
        if (found != nullptr) found->Append(i);
      }
    }
    return count;
  }

  void GetColumnName(int32_t column, bool, std::string& name) override {
    if (column < 0 || column >= ColumnCount()) throw QTblException::Fmt(11, {TableName, int64_t{column}});
    name = Columns[static_cast<size_t>(column)].Name;
  }

  void GetColumnValue(TQTblValue& value, int32_t column, bool, bool) override {
    if (column < 0 || column >= ColumnCount()) throw QTblException::Fmt(41, {TableName, int64_t{column}});
    ++reads;
    ValueCopy(rows_.at(current_).at(static_cast<size_t>(column)), value);
  }

  // Counts the GetColumnValue calls that pass the column check, so a test can tell whether a value
  // was fetched again. Nothing in this class resets it.
  int reads = 0;

 private:
  std::vector<std::vector<TQTblValue>> rows_;
  size_t current_ = 0;
};

// A dataset record: field values by number.
class FakeDataset : public TQuorExprDataset {
 public:
  explicit FakeDataset(std::vector<TQTblValue> fields) : fields_(std::move(fields)) {}
  // field_no indexes the values directly, so 0 is the first field. A negative number becomes a
  // huge size_t, and at() throws.
  void GetFieldValue(TQTblValue& value, int32_t field_no, bool) override {
    ValueCopy(fields_.at(static_cast<size_t>(field_no)), value);
  }

 private:
  std::vector<TQTblValue> fields_;
};

// Typed values in one line.
inline TQTblValue Int(int32_t n) { TQTblValue v; ValueSetInteger(v, n); return v; }
inline TQTblValue Large(int64_t n) { TQTblValue v; ValueSetLargeInt(v, n); return v; }
inline TQTblValue Flt(double d) { TQTblValue v; ValueSetFloat(v, d); return v; }
inline TQTblValue Str(std::string_view s) { TQTblValue v; ValueSetString(v, s); return v; }
inline TQTblValue Wide(std::u16string_view s) { TQTblValue v; ValueSetWideString(v, s); return v; }
inline TQTblValue Bool(bool b) { TQTblValue v; ValueSetBoolean(v, b); return v; }
inline TQTblValue DateTime(double d) { TQTblValue v; ValueSetDateTime(v, d); return v; }
inline TQTblValue Null(TFieldType type) { TQTblValue v; ValueSetNull(v, type); return v; }

}  // namespace vl::testing
