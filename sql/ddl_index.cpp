/*
 * Turns the two index statements into calls on a table object. Parsing only fills the statement's
 * own fields with names, flags and an ordered field list, and raises a numbered error where the
 * grammar is broken; Execute reads those fields, so Parse must have finished first. For creation
 * the field list is folded into three name lists, because the table call takes direction and case
 * handling as lists of names rather than per field. Both Execute methods get their table from
 * CreateStatementTable, which also applies the password.
 */
#include "sql/ddl_index.h"

#include "base/tbl_exception.h"
#include "engine/quor_table.h"
#include "platform/index_def.h"
#include "sql/ddl_table.h"
#include "sql/quor_query.h"
#include "sql/reserved_word_lookup.h"
#include "sql/statement_keywords.h"

namespace vl {

namespace {

constexpr std::initializer_list<TTokenType> kNameOrWord = {tktString, tktQuotedString,
                                                           tktBracketedString, tktReservedWord};

// The words of an index field that the statement grammars share no use of.
struct TIndexFieldWords {
  uint16_t Case = static_cast<uint16_t>(FindReservedWord("CASE"));
  uint16_t NoCase = static_cast<uint16_t>(FindReservedWord("NOCASE"));
};

// The words are looked up once, on the first call, and C++ guards that initialisation of a local
// static against concurrent callers.
const TIndexFieldWords& IndexFieldWords() {
  static const TIndexFieldWords words;
  return words;
}

void AppendName(std::string& list, const std::string& name) {
  // The separator goes in only before a later name, so "a" then "b" gives "a;b".
  if (!list.empty()) list += ';';
  list += name;
}

}  // namespace

// --- CREATE [UNIQUE] INDEX ---------------------------------------------

void TQuorDDLCreateIndex::Parse() {
  const auto& kw = StatementKeywords();
  if (!GetToken()) throw QTblException(2051);
  if (IsWord(kw.Unique)) {
    Unique = true;
    ExpectNextToken({tktReservedWord}, 2052, true);
  }
  if (!IsWord(kw.Index)) RaiseAtToken(2052);
  ExpectNextToken(kNameOrWord, 2053, true);
  IndexName = CurrentToken.Text;
  ExpectNextToken({tktReservedWord}, 2054, true);
  if (!IsWord(kw.On)) RaiseAtToken(2054);
  ExpectNextToken(kNameOrWord, 2055, true);
  if (IsWord(kw.Memory)) {
    InMemory = true;
    ExpectNextToken(kNameOrWord, 2160, true);
  }
  TableName = CurrentToken.Text;
  ExpectNextToken({tktLeftParenthesis}, 2056, true);
  // ParseItem returns on the token that ended its item, so a comma means another item follows and
  // a closing parenthesis ends the loop.
  do {
    ExpectNextToken(kNameOrWord, 2057, true);
    ParseItem();
  } while (IsType(tktComma));
  // An index needs a field: a list of options alone names none.
  if (IndexFields.empty()) RaiseAtToken(2057);
  if (NextToken()) RaiseAtToken(2050);
}

void TQuorDDLCreateIndex::ParseItem() {
  const auto& kw = StatementKeywords();
  const TIndexFieldWords& words = IndexFieldWords();
  TQuorIndexField* field = nullptr;
  if (IsWord(kw.Password)) {
    ExpectNextToken({tktQuotedString}, 2059, true);
    Password = CurrentToken.Text;
  } else {
    IndexFields.push_back({CurrentToken.Text, false, false});
    // The pointer into the vector stays valid because nothing is added to IndexFields before this
    // method returns. After a password it stays null, and the loop below then skips words up to
    // the item's end.
    field = &IndexFields.back();
  }
  for (;;) {
    if (!NextToken()) RaiseAtLine(2058);
    if (IsType(tktComma) || IsType(tktRightParenthesis)) return;
    if (field == nullptr) continue;
    // The last word given wins: "a DESC ASC" leaves Descending false.
    if (IsWord(kw.Asc) || IsWord(kw.Desc)) {
      field->Descending = IsWord(kw.Desc);
    } else if (IsWord(words.Case) || IsWord(words.NoCase)) {
      field->CaseInsensitive = IsWord(words.NoCase);
    }
    // Any other word is skipped.
  }
}

void TQuorDDLCreateIndex::Execute(TQuorQuery& query, bool) {
  std::string fields;
  std::string descending;
  std::string case_insensitive;
  // For "(a, b DESC NOCASE)" this gives fields "a;b", descending "b" and case_insensitive "b".
  for (const TQuorIndexField& field : IndexFields) {
    AppendName(fields, field.FieldName);
    if (field.Descending) AppendName(descending, field.FieldName);
    if (field.CaseInsensitive) AppendName(case_insensitive, field.FieldName);
  }
  TIndexOptions options;
  if (Unique) options.Include(ixUnique);
  std::unique_ptr<TQuorTable> table = CreateStatementTable(query, TableName, InMemory, Password);
  table->Open();
  table->AddIndex(IndexName, fields, options, descending, case_insensitive);
  table->Close();
}

// --- DROP INDEX --------------------------------------------------------

void TQuorDDLDropIndex::Parse() {
  const auto& kw = StatementKeywords();
  if (!NextToken()) RaiseAtLine(2060);
  if (IsWord(kw.Memory)) {
    InMemory = true;
    if (!NextToken()) RaiseAtLine(2161);
  }
  TableName = CurrentToken.Text;
  // A name alone ("DROP INDEX i") lacks its table: the "." is what is
  // missing, at the end as well as before another token.
  if (!NextToken() || !IsType(tktDot)) RaiseAtToken(2064, ".");
  if (!NextToken()) RaiseAtLine(2065);
  IndexName = CurrentToken.Text;
  if (NextToken() && IsWord(kw.Password)) {
    ExpectNextToken({tktQuotedString}, 2066, true);
    Password = CurrentToken.Text;
    NextToken();
  }
  // Covers both paths: without PASSWORD the token read in the condition above is tested, with it
  // the one after the password.
  if (!IsType(tktNone)) RaiseAtToken(2061);
}

void TQuorDDLDropIndex::Execute(TQuorQuery& query, bool) {
  std::unique_ptr<TQuorTable> table = CreateStatementTable(query, TableName, InMemory, Password);
  table->Open();
  table->DeleteIndex(IndexName);
  table->Close();
}

}  // namespace vl
