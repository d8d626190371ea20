// TQTblExprNodeField: a field reference, [table.]field. Bind finds its column
// in a plan operator; evaluation reads that column of the operator's current
// row, or the field of that number of a dataset's current record.
#pragma once

#include <string>

#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeField : public TQTblExprNode {
 public:
  TQTblExprNodeField(std::string table_name, std::string field_name);
  TQTblExprNodeField(const TQTblExprNodeField&) = default;

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeField"; }
  bool IsResolvable(TQuorAO* op) override;
  // QTblException 1052 when op has no matching column.
  void GetText(TQuorAO* op, std::string& text) override;
  void ResolveAliases(std::span<const TQTblSelectListItem> items) override;
  // QTblException 2108 unless exactly one column of op matches.
  void Bind(TQuorAO* op) override;
  // Without a dataset and a bound operator, or before binding, raises
  // QTblException 2108: there is no column to read.
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;
  int32_t GetDataSize() override;
  TFieldType GetDataType() override;
  bool IsConstant() override { return false; }
  void Dump(int32_t level, std::string& text) override;

  // The name in messages: table.field, or field alone.
  std::string QualifiedName() const;

  TQuorAO* Operator = nullptr;  // not owned
  int32_t ColumnNo = -1;  // -1 until bound
  std::string FieldName;
  std::string TableName;
};

}  // namespace vl
