// TQTblExprNodeDateFunction: the current date and time (SYSDATE, NOW,
// CURRENT_TIMESTAMP, CURRENT_DATE, CURRENT_TIME), TODATE and TOSTRING with a
// constant date format, and the parts of a date (YEAR to MSECOND).
//
// Day and month names are English whatever the locale.
#pragma once

#include <memory>
#include <string_view>

#include "sql/date_formater.h"
#include "sql/expr_node.h"

namespace vl {

class TQTblExprNodeDateFunction : public TQTblExprNode {
 public:
  explicit TQTblExprNodeDateFunction(uint8_t code) : TQTblExprNode(code) {}
  TQTblExprNodeDateFunction(const TQTblExprNodeDateFunction& other);

  TQTblExprNodePtr Clone() const override { return CloneNode(*this); }
  std::string_view ClassName() const override { return "TQTblExprNodeDateFunction"; }
  const TQTblValue& Evaluate(TQuorExprDataset* dataset) override;
  int32_t GetDataSize() override;
  TFieldType GetDataType() override;

  // Made for TODATE and TOSTRING from the constant format of the call.
  void SetFormat(std::string_view format);

  std::unique_ptr<TDateFormater> Formater;

 private:
  void EvaluatePart(TQuorExprDataset* dataset);
  const TDateFormater& RequireFormater() const;
};

// The current local date and time.
TDateTime CurrentLocalDateTime();

}  // namespace vl
