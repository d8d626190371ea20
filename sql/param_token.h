// Turning a parameter's value into the literal token that stands for it in
// the SQL text, so that the parsers read ":name" as they would read the
// value written out.
//
//   data type                          kind              text
//   String                             tktQuotedString   the value
//   Date / Time                        tktQuotedString   fixed date / time text
//   DateTime                           tktQuotedString   fixed date-and-time text
//   Blob, Memo, Graphic, FmtMemo       tktQuotedString   the data's bytes,
//                                                        IsBlob set
//   WideString                         tktQuotedString   the value; WideText too
//   Smallint, Integer, Word, AutoInc,  tktInt            the value
//   Largeint
//   Float, Currency, BCD               tktFloat          the number, "." form,
//                                                        exact when read back
//   Boolean                            tktReservedWord   TRUE or FALSE
//   any other (Bytes ...)              tktString         the value
//
// A null value gives an empty text, which the expression parser reads as a
// null of the literal's kind (an empty quoted text is a null String); a
// null Boolean gives the reserved word NULL. A zero or a zero date in their
// place would pass for a real value.
// A BLOB token becomes a BLOB constant, which INSERT and UPDATE store
// without conversion. Numbers, dates and times are written in the engine's
// fixed forms, never in the process locale.
//
// Thread use: a free function without shared state.
#pragma once

#include "sql/param_source.h"
#include "sql/token.h"

namespace vl {

// Sets token's kind, text and wide text from `value`; token.Text holds the
// parameter's name on entry.
void SetParamToken(TToken& token, const TParamValue& value);

}  // namespace vl
