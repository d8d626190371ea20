// Conversion of typed values (base/tbl_value.h) between field types, and
// their platform variants.
//
// ConvertValue(value, target) converts in place:
//   1. A null value only takes the target type.
//   2. Otherwise the source and target types select one conversion:
//      - String: integer types parse decimal text (Integer, AutoInc, SmallInt
//        and Word as 32-bit numbers, then cut; LargeInt as 64 bits); Boolean
//        is True exactly for "true" in any case; Float and Currency parse a
//        number; Date, Time and DateTime parse the fixed date and time forms
//        (platform/date_time.h); Memo and FmtMemo take the text without its
//        terminator; WideString the text as UTF-16.
//      - Integer types: decimal text; another integer type keeps the low 16
//        or 32 bits in two's complement (a SmallInt widens with its sign, a
//        Word without); Boolean is "not 0"; Float and Currency the number;
//        Date, Time and DateTime read the number as a date-time number.
//      - Boolean: "true" / "false"; 1 / 0 for integers and Float; Currency and
//        the date types fail.
//      - Float: general float text; integers take the number rounded half to
//        even, then cut; Boolean "not 0"; Currency the same number; the date
//        types read it as a date-time number. Currency: as Float, except that
//        the date types fail.
//      - Date, DateTime: the date-time text; integers the rounded date-time
//        number; Boolean "not 0"; Float and Currency the date-time number; the
//        date types through their setters.
//      - Time: the time text; every integer type 0; Boolean "not 0"; Float and
//        Currency the fraction of the day; Date 1899-12-30; DateTime that day
//        with the time.
//      - Memo, FmtMemo: String copies the text and adds a terminator (never
//        into a borrowed buffer); Memo and FmtMemo stay as they are (the value
//        keeps its own code); WideString the text as UTF-16.
//      - WideString: String, Memo and FmtMemo the text as UTF-8; the other
//        types as from String after that.
//   3. A failure while converting raises QTblException 2093 ("Can't convert
//      data type from '<current>' to '<target>'"); a pair that is not listed
//      (Integer to Memo, anything to or from BLOB, anything to type 0) raises
//      2092 with the same names. A failed conversion may leave the value
//      changed to an intermediate type: callers treat it as lost.
//
// Thread use: pure functions on the values given.
#pragma once

#include "base/tbl_value.h"
#include "platform/field_type.h"
#include "platform/variant.h"

namespace vl {

void ConvertValue(TQTblValue& value, TFieldType target);

// The platform variant of a value: Null for a null value and for types
// without a variant form (Memo, BLOBs, ...); a string, 16-bit, 32-bit or
// 64-bit integer, unsigned 16-bit, Boolean, double, date or wide-string
// variant otherwise.
Variant ValueToVariant(const TQTblValue& value);

}  // namespace vl
