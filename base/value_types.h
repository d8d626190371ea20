// The type rules of typed values (base/tbl_value.h): which field types meet
// in which common type, the type classes, the names of types and operators
// in messages and SQL, and the pseudo-random numbers of RANDOM and of
// temporary names.
//
// Thread use: pure functions, except the random numbers, which come from one
// generator per thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/field_type.h"

namespace vl {

// The type two values are brought to before they are compared or combined;
// a is the left operand (the rule is not symmetric). ftUnknown when the two
// cannot meet, and for every type outside String, SmallInt, Integer, Word,
// Boolean, Float, Currency, Date, Time, DateTime, AutoInc, Memo, FmtMemo,
// WideString and LargeInt.
//
// Word meets SmallInt, Integer and AutoInc in Integer, whichever side it is
// on: no 16-bit type holds both a Word and a SmallInt, so a narrower common
// type would make Word 40000 equal SmallInt -25536.
TFieldType GetCommonType(TFieldType a, TFieldType b);

// SmallInt, Integer, Word, Float, Currency, AutoInc, LargeInt.
bool IsNumericType(TFieldType type);
// SmallInt, Integer, Word, AutoInc, LargeInt.
bool IsIntegerType(TFieldType type);
// String, WideString.
bool IsStringType(TFieldType type);

// The name of a type in messages ("String", "SmallInt", ...; "unknown" for
// codes without one, Memo and FmtMemo included).
std::string_view FieldTypeToStr(TFieldType type);

// The type of an SQL type name (case ignored; BOOLEAN is LOGICAL; CHAR,
// VARCHAR and VARCHAR2 are STRING); ftUnknown when there is none.
TFieldType StrToFieldType(std::string_view sql_type_name);

// The display text of an expression operator or function code; "unknown"
// for codes without one.
std::string_view OperatorToStr(int code);

// prefix followed by the decimal text of a pseudo-random number from 0 to
// 2147483646.
std::string GetRandomName(std::string_view prefix);

// A pseudo-random integer from 0 to n - 1; 0 when n <= 0.
int64_t RandomBelow(int64_t n);
// A pseudo-random double in [0, 1).
double RandomUnit();

}  // namespace vl
