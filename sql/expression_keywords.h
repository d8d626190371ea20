// The keyword numbers the expression grammar compares tokens with, looked up
// once by name so that the grammar never spells a number.
//
// Thread use: built on first use (a function-local static), read-only after.
#pragma once

#include <cstdint>

namespace vl {

struct TExpressionKeywords {
  TExpressionKeywords();

  uint16_t And, As, Avg, Between, Cast, Count, CurrentDate, CurrentTime, CurrentTimestamp,
      Distinct, Exists, Extract, False, For, From, In, Is, IsNull, Like, Lower, Max, Memory, Min,
      Not, Null, Or, Password, Position, Select, Substring, Sum, Trim, True, Unknown, Upper,
      LastAutoInc, LTrim, RTrim, Pos, Length, SysDate, Now, ToDate, ToString, Abs, Ceiling, Ceil,
      Floor, Mod, Power, Pow, Random, Rand, Round, Sign, Truncate, Trunc, Shl, Shr, Xor, Hex;
  // Date parts: YEAR ... MSECOND, by node code 46 + index.
  uint16_t DateParts[12];
};

const TExpressionKeywords& ExpressionKeywords();

}  // namespace vl
