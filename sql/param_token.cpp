#include "sql/param_token.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "platform/date_time.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "sql/reserved_word_lookup.h"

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

// The reserved word TRUE, FALSE or NULL, which the expression parser reads
// as a Boolean constant or a null one (a word of another kind would be read
// as a field name).
void SetReservedWord(TToken& token, const char* word) {
  token.TokenType = tktReservedWord;
  token.Text = word;
  token.ReservedWord = static_cast<uint16_t>(FindReservedWord(word));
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
      if (!null) text = DateToStr(value.Number);
      break;
    case ftTime:
      kind = tktQuotedString;
      if (!null) text = TimeToStr(value.Number);
      break;
    case ftDateTime:
      kind = tktQuotedString;
      if (!null) text = DateTimeToStr(value.Number);
      break;
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
      // The data itself, marked as such in the token: no text a user
      // could type stands for a parameter. Empty data is null.
      kind = tktQuotedString;
      if (!null && !value.Bytes.empty()) {
        text.assign(value.Bytes.begin(), value.Bytes.end());
        token.IsBlob = true;
      }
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
      if (!null) text = FloatText(value.Number);
      break;
    case ftBoolean:
      SetReservedWord(token, null ? "NULL" : SameText(value.Text, "True") ? "TRUE" : "FALSE");
      token.WideText.clear();
      return;
    default:
      if (!null) text = value.Text;
      break;
  }
  token.TokenType = kind;
  token.Text = std::move(text);
}

}  // namespace vl
