#include "sql/param_token.h"

#include <string>
#include <utility>

#include "platform/date_time.h"
#include "platform/number_text.h"

namespace vl {

void SetParamToken(TToken& token, const TParamValue& value) {
  const bool null = value.IsNull;
  std::string text;
  TTokenType kind = tktString;
  switch (value.DataType) {
    case ftString:
      kind = tktQuotedString;
      if (!null) text = value.Text;
      break;
    case ftDate:
      kind = tktQuotedString;
      text = DateToStr(null ? 0.0 : value.Number);
      break;
    case ftTime:
      kind = tktQuotedString;
      text = TimeToStr(null ? 0.0 : value.Number);
      break;
    case ftDateTime:
      kind = tktQuotedString;
      if (!null) text = DateTimeToStr(value.Number);
      break;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
      kind = tktQuotedString;
      if (!null) text = "$Blob$Marker$" + token.Text;
      break;
    case ftWideString:
      kind = tktQuotedString;
      if (!null) {
        text = value.Text;
        token.WideText = value.WideText;
      }
      break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      kind = tktInt;
      if (!null) text = value.Text;
      break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      kind = tktFloat;
      text = null ? std::string("0") : FloatToStr(value.Number);
      break;
    default:
      if (!null) text = value.Text;
      break;
  }
  token.TokenType = kind;
  token.Text = std::move(text);
}

}  // namespace vl
