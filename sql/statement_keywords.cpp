/*
 * Looks up the numbers of the reserved words that statement parsers test for and keeps them in one
 * shared constant object. Parsers fetch it through StatementKeywords and compare its members with
 * the current token, so the lookup by spelling is done once and not for each test.
 */
#include "sql/statement_keywords.h"

#include <string_view>

#include "sql/reserved_word_lookup.h"

namespace vl {

namespace {

uint16_t Number(std::string_view word) { return ReservedWordNumber(word); }

}  // namespace

// A new keyword needs a member in the class as well as its spelling here. The number is stored
// just as the lookup returns it, with no check.
TStatementKeywords::TStatementKeywords()
    : Add(Number("ADD")), All(Number("ALL")), Alter(Number("ALTER")), As(Number("AS")),
      Asc(Number("ASC")), AutoIndexes(Number("AUTOINDEXES")),
      BlobBlockSize(Number("BLOBBLOCKSIZE")), BlobCompressionLevel(Number("BLOBCOMPRESSIONLEVEL")),
      By(Number("BY")), Corresponding(Number("CORRESPONDING")), Create(Number("CREATE")),
      Cross(Number("CROSS")), Delete(Number("DELETE")), Desc(Number("DESC")),
      Distinct(Number("DISTINCT")), Drop(Number("DROP")), Except(Number("EXCEPT")),
      From(Number("FROM")), Full(Number("FULL")), Group(Number("GROUP")),
      Having(Number("HAVING")), Index(Number("INDEX")), Inner(Number("INNER")),
      Insert(Number("INSERT")), Intersect(Number("INTERSECT")), Into(Number("INTO")),
      Join(Number("JOIN")), Key(Number("KEY")), LastAutoInc(Number("LASTAUTOINC")),
      Left(Number("LEFT")), Memory(Number("MEMORY")), Minus(Number("MINUS")),
      Modify(Number("MODIFY")), Natural(Number("NATURAL")), New(Number("NEW")),
      NoAutoIndexes(Number("NOAUTOINDEXES")), Not(Number("NOT")), Null(Number("NULL")),
      On(Number("ON")), Order(Number("ORDER")), Outer(Number("OUTER")),
      Password(Number("PASSWORD")), Primary(Number("PRIMARY")), Right(Number("RIGHT")),
      Select(Number("SELECT")), Set(Number("SET")), Table(Number("TABLE")), Top(Number("TOP")),
      Union(Number("UNION")), Unique(Number("UNIQUE")), Update(Number("UPDATE")),
      Using(Number("USING")), Values(Number("VALUES")), Where(Number("WHERE")) {}

const TStatementKeywords& StatementKeywords() {
  // Built on the first call, and by one thread only even if several arrive together; later calls
  // return the same object.
  static const TStatementKeywords keywords;
  return keywords;
}

}  // namespace vl
