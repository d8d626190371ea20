#include "sql/param_token.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "platform/date_time.h"
#include "platform/number_text.h"

namespace vl {
namespace {

// The shortest text that reads back as exactly the same double, so that a
// parameter compares equal to the stored value it came from (fifteen
// significant digits would not).
std::string FloatText(double value) {
  if (!std::isfinite(value)) return FloatToStr(value);  // the parser rejects these
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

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
      text = null ? std::string("0") : FloatText(value.Number);
      break;
    default:
      if (!null) text = value.Text;
      break;
  }
  token.TokenType = kind;
  token.Text = std::move(text);
}

}  // namespace vl
