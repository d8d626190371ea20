/*
 * Ties a field reference to a column and reads it. Bind looks the name up in a plan operator and
 * keeps the operator and the column number, on which Evaluate, GetDataSize and GetDataType depend;
 * before that, Evaluate raises an error, the size is 0 and the type is ftUnknown. ResolveAliases
 * replaces an alias by the field behind it, so it must run before Bind to affect the column found.
 * IsResolvable and GetText do their own lookup and leave the binding as it was.
 */
#include "sql/expr_node_field.h"

#include <utility>

#include "base/int_array.h"
#include "base/tbl_exception.h"
#include "platform/text.h"
#include "sql/expr_dataset.h"
#include "sql/plan_operator.h"

namespace vl {

namespace {

// Folds only a to z, so aliases that differ in the case of an accented letter do not match.
std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

TQTblExprNodeField::TQTblExprNodeField(std::string table_name, std::string field_name)
    : FieldName(std::move(field_name)), TableName(std::move(table_name)) {}

std::string TQTblExprNodeField::QualifiedName() const {
  return TableName.empty() ? FieldName : TableName + "." + FieldName;
}

bool TQTblExprNodeField::IsResolvable(TQuorAO* op) {
  if (op == nullptr) return false;
  return op->FindColumns(FieldName, TableName, false, nullptr, false) == 1;
}

// Takes the first column found, so unlike Bind it accepts a name that matches several.
void TQTblExprNodeField::GetText(TQuorAO* op, std::string& text) {
  TtvIntArray found(0, 4, 64);
  if (op == nullptr || op->FindColumns(FieldName, TableName, false, &found, false) == 0 ||
      found.Count() == 0) {
    throw QTblException::Fmt(1052, {FieldName});
  }
  std::string name;
  op->GetColumnName(found[0], false, name);
  // A name with a space is bracketed: Order No gives [Order No].
  text = name.find(' ') == std::string::npos ? name : "[" + name + "]";
}

void TQTblExprNodeField::ResolveAliases(std::span<const TQTblSelectListItem> items) {
  const std::string upper = AsciiUpper(FieldName);
  for (const TQTblSelectListItem& item : items) {
    if (item.IsExpression || item.Alias.empty()) continue;
    if (AsciiUpper(item.Alias) == upper) {
      FieldName = item.FieldName;
      TableName = item.TableName;
      // Stops at the first match, so the new name is not looked up again: with a AS b, b AS c, the
      // reference b becomes a.
      return;
    }
  }
}

void TQTblExprNodeField::Bind(TQuorAO* op) {
  Operator = op;
  if (op == nullptr) return;
  TtvIntArray found(0, 4, 64);
  const int32_t count = op->FindColumns(FieldName, TableName, true, &found, true);
  if (count != 1 || found.Count() < 1) {
    throw QTblException::Fmt(2108, {TableName + "." + FieldName});
  }
  ColumnNo = found[0];
}

const TQTblValue& TQTblExprNodeField::Evaluate(TQuorExprDataset* dataset) {
  ValueClear(Value);
  if (ColumnNo < 0 || (dataset == nullptr && Operator == nullptr)) {
    throw QTblException::Fmt(2108, {TableName + "." + FieldName});
  }
  // The dataset wins over the bound operator when both are there; the column number from Bind then
  // serves as its field number.
  if (dataset != nullptr) {
    dataset->GetFieldValue(Value, ColumnNo, true);
  } else {
    Operator->GetColumnValue(Value, ColumnNo, true, true);
  }
  return Value;
}

int32_t TQTblExprNodeField::GetDataSize() {
  if (Operator == nullptr || ColumnNo < 0) return 0;
  return Operator->GetColumnSize(ColumnNo);
}

TFieldType TQTblExprNodeField::GetDataType() {
  if (Operator == nullptr || ColumnNo < 0) return ftUnknown;
  return Operator->GetColumnType(ColumnNo);
}

void TQTblExprNodeField::Dump(int32_t level, std::string& text) {
  text.append(static_cast<size_t>(2 * (level < 0 ? 0 : level)), IndentChar);
  text += '(';
  if (!TableName.empty()) text += TableName + ".";
  text += FieldName;
  text += ")  [field]\r\n";
}

}  // namespace vl
