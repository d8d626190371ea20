// TParamSource: the query parameters as the SQL lexer reads them. The lexer
// replaces every ":name" of the SQL text by the value of the parameter of
// that name while it tokenizes, so that no later stage deals with parameters.
//
// The query component's parameter list fills this interface through a small
// adapter; tests fill it from a table of their own.
//
// Ownership: the lexer borrows the source for the length of its constructor
// only.
// Thread use: read-only for the lexer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "platform/field_type.h"

namespace vl {

// One parameter's value, as far as the lexer needs it.
struct TParamValue {
  TFieldType DataType = ftUnknown;
  bool IsNull = true;
  // The value as text (the platform's AsString, fixed forms); read for every
  // type but the float and date-and-time types.
  std::string Text;
  // The value as a wide string; read for ftWideString only.
  std::u16string WideText;
  // The value as a number: ftFloat, ftCurrency and ftBCD read it as the
  // float, ftDate, ftTime and ftDateTime as the TDateTime.
  double Number = 0;
  // The data of ftBlob, ftMemo, ftGraphic and ftFmtMemo.
  std::vector<uint8_t> Bytes;
};

class TParamSource {
 public:
  virtual ~TParamSource() = default;

  // Looks the parameter up by name, compared without case. Fills `value` and
  // returns true when there is one; returns false (and leaves `value` alone)
  // when there is none. May raise the list's own lookup error instead.
  virtual bool FindParam(std::string_view name, TParamValue& value) const = 0;
};

}  // namespace vl
