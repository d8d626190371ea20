// The keyword numbers the statement grammars (SELECT, INSERT, the table
// statements and the script processor's dispatch) compare tokens with,
// looked up once by name so that no grammar spells a number.
//
// Thread use: built on first use (a function-local static), read-only after.
#pragma once

#include <cstdint>

namespace vl {

struct TStatementKeywords {
  TStatementKeywords();

  uint16_t Add, All, Alter, As, Asc, AutoIndexes, BlobBlockSize, BlobCompressionLevel, By,
      Corresponding, Create, Cross, Delete, Desc, Distinct, Drop, Except, From, Full, Group,
      Having, Index, Inner, Insert, Intersect, Into, Join, Key, LastAutoInc, Left, Memory, Minus,
      Modify, Natural, New, NoAutoIndexes, Not, Null, On, Order, Outer, Password, Primary, Right,
      Select, Set, Table, Top, Union, Unique, Update, Using, Values, Where;
};

const TStatementKeywords& StatementKeywords();

}  // namespace vl
