/*
 * Reads the table statements and carries them out on a TQuorTable. Parsing works on one current
 * token: the helpers start on a token already read and collect names, options and columns in the
 * statement's fields. Execution then makes a table object, copies those fields onto it and calls
 * the engine. Creation has a fixed order: definitions and primary key first, then the table
 * itself, then the auto-increment value, which is set on the opened table. A block size or
 * compression field left at zero is not passed on.
 */
#include "sql/ddl_table.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

#include "base/tbl_exception.h"
#include "base/value_types.h"
#include "platform/exception.h"
#include "engine/quor_table.h"
#include "platform/index_def.h"
#include "sql/quor_query.h"
#include "sql/statement_keywords.h"

namespace vl {

namespace {

struct CompressionLevel {
  uint8_t value;
  std::string_view name;
};
// The BLOB compression levels by name, in the order whose position the
// option stores.
constexpr std::array<CompressionLevel, 4> kBlobCompressionLevels = {
    {{0, "NONE"}, {1, "FASTEST"}, {2, "DEFAULT"}, {3, "MAX"}}};

// Changes only a to z, whatever the locale, and passes other bytes through, so "max" becomes "MAX"
// and matches the level names, which are stored in capitals.
std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

constexpr std::initializer_list<TTokenType> kNameOrWord = {tktString, tktQuotedString,
                                                          tktBracketedString, tktReservedWord};

}  // namespace

void TQuorDDLTableManipulation::ParseTableName() {
  const auto& kw = StatementKeywords();
  if (!IsType(tktString) && !IsType(tktBracketedString) && !IsType(tktReservedWord)) {
    RaiseAtToken(2003);
  }
  if (IsWord(kw.Memory)) {
    InMemory = true;
    ExpectNextToken(kNameOrWord, 2152, true);
  }
  TableName = CurrentToken.Text;
  NextToken();
}

void TQuorDDLTableManipulation::ExpectItemEnd(int32_t error_code) {
  ExpectNextToken({tktComma, tktRightParenthesis}, error_code, true);
}

void TQuorDDLTableManipulation::ParseColumnDefinitions(bool types_required) {
  const auto& kw = StatementKeywords();
  if (!IsType(tktLeftParenthesis)) RaiseAtToken(2004);
  // Each branch must leave the current token on the comma or closing parenthesis after its item,
  // since the loop condition looks at nothing else.
  do {
    ExpectNextToken(kNameOrWord, 2005, true);
    // In a do-while loop, continue jumps to the condition, so the comma test still runs after an
    // item the statement read itself.
    if (ParseOwnItem()) continue;
    TToken peek;
    // PRIMARY alone can be a column name, so the next token is only peeked at; consuming it here
    // would lose the column's type. Only PRIMARY followed by KEY starts a key definition.
    const bool primary_key =
        IsWord(kw.Primary) && Lexer->PeekNextToken(peek) && IsReservedWord(peek, kw.Key);
    if (IsWord(kw.Password)) {
      ExpectNextToken({tktQuotedString}, 2016, true);
      Password = CurrentToken.Text;
      ExpectItemEnd(2017);
    } else if (IsWord(kw.BlobCompressionLevel)) {
      ExpectNextToken({tktString, tktReservedWord}, 2019, true);
      const std::string name = AsciiUpper(CurrentToken.Text);
      const auto level = std::find_if(kBlobCompressionLevels.begin(), kBlobCompressionLevels.end(),
                                      [&](const CompressionLevel& l) { return l.name == name; });
      if (level == kBlobCompressionLevels.end()) RaiseAtToken(2020);
      // The position is stored plus one so that zero can mean not given: "MAX" stands at position
      // 3 and gives 4, which BlobCompressionValue turns back into position 3.
      BlobCompression = 1 + static_cast<int32_t>(level - kBlobCompressionLevels.begin());
      ExpectItemEnd(2021);
    } else if (IsWord(kw.BlobBlockSize)) {
      ExpectNextToken({tktInt}, 2023, true);
      BlobBlockSize = TokenInteger(2023);
      ExpectItemEnd(2024);
    } else if (IsWord(kw.LastAutoInc)) {
      ExpectNextToken({tktInt}, 2026, true);
      LastAutoInc = TokenInteger(2026);
      ExpectItemEnd(2027);
    } else if (IsWord(kw.AutoIndexes) || IsWord(kw.NoAutoIndexes)) {
      AutoIndexes = IsWord(kw.AutoIndexes);
      ExpectItemEnd(2044);
    } else if (primary_key) {
      NextToken();  // KEY
      // A key needs its column list: a key on no column has no meaning.
      ExpectNextToken({tktLeftParenthesis}, 2004, true);
      // The names are collected without being compared with FieldDefs, so a key may stand before
      // the columns it names.
      do {
        ExpectNextToken({tktString, tktReservedWord}, 2119, true);
        PrimaryKeyFields.push_back(CurrentToken.Text);
        ExpectNextToken({tktComma, tktRightParenthesis}, 2120, true);
      } while (IsType(tktComma));
      // The parenthesis that ended the loop closed the key's own columns; the token that ends the
      // whole item is still to be read.
      ExpectItemEnd(2044);
    } else {
      ParseColumn(types_required);
    }
  } while (IsType(tktComma));
  NextToken();
}

void TQuorDDLTableManipulation::ParseTypeName(TQuorFieldDef& def) {
  def.DataType = StrToFieldType(CurrentToken.Text);
  if (def.DataType == ftUnknown) {
    throw QTblException::Fmt(2007, {CurrentToken.Text, int64_t{CurrentToken.Line},
                                    int64_t{CurrentToken.Column}});
  }
  // These three types must have a length in parentheses. They leave ")" as the current token and
  // other types leave the type word, so in both cases ParseColumn's next read gets the token after
  // the type.
  if (def.DataType == ftString || def.DataType == ftBytes || def.DataType == ftWideString) {
    ExpectNextToken({tktLeftParenthesis}, 2008, true);
    ExpectNextToken({tktInt}, 2009, true);
    def.Size = TokenInteger(2009);
    ExpectNextToken({tktRightParenthesis}, 2010, true);
  }
}

void TQuorDDLTableManipulation::ParseColumn(bool types_required) {
  const auto& kw = StatementKeywords();
  TQuorFieldDef def;
  def.Name = CurrentToken.Text;
  if (types_required) {
    ExpectNextToken({tktString, tktBracketedString, tktReservedWord}, 2006, true);
    ParseTypeName(def);
    // With a required type a column accepts nulls unless NOT NULL follows. With an optional type
    // the field keeps its 2 until NULL or NOT NULL is read.
    def.Nullable = 1;
  }
  for (;;) {
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktComma,
                     tktRightParenthesis},
                    2044, true);
    if (IsType(tktComma) || IsType(tktRightParenthesis)) break;
    if (IsWord(kw.Not)) {
      if (!NextToken() || !IsType(tktReservedWord)) RaiseAtLine(2012);
      if (!IsWord(kw.Null)) RaiseAtToken(2011);
      def.Nullable = 0;
    } else if (IsWord(kw.Null)) {
      def.Nullable = 1;
    } else if (!types_required && def.DataType == ftUnknown &&
               StrToFieldType(CurrentToken.Text) != ftUnknown) {
      ParseTypeName(def);
    }
  }
  FieldDefs.push_back(std::move(def));
}

void TQuorDDLTableManipulation::CheckNoTokenLeft() {
  if (!IsType(tktNone)) RaiseAtToken(2015);
}

std::unique_ptr<TQuorTable> CreateStatementTable(TQuorQuery& query, const std::string& table_name,
                                                 bool in_memory, const std::string& password) {
  auto table = std::make_unique<TQuorTable>();
  table->SetSessionName(query.SessionName());
  table->SetDatabaseName(query.DatabaseName());
  if (!query.DatabaseFileName().empty()) table->SetDatabaseFileName(query.DatabaseFileName());
  table->SetTableName(table_name);
  // Either flag is enough. This must come after the query's database name is set, because "memory"
  // replaces it.
  if (in_memory || query.InMemory()) {
    table->SetInMemory(true);
    table->SetDatabaseName("memory");
  }
  if (!password.empty()) {
    table->SetPassword(password);
    table->SetEncrypted(true);
  }
  return table;
}

uint8_t TQuorDDLTableManipulation::BlobCompressionValue() const {
  // Needs BlobCompression of at least 1, which ApplyDefinitions checks before calling: 0 would
  // become index -1, a huge number as size_t.
  return kBlobCompressionLevels[static_cast<size_t>(BlobCompression - 1)].value;
}

std::unique_ptr<TQuorTable> TQuorDDLTableManipulation::CreateTableObject(TQuorQuery& query,
                                                                        bool with_definitions) {
  std::unique_ptr<TQuorTable> table = CreateStatementTable(query, TableName, InMemory, Password);
  if (with_definitions) ApplyDefinitions(*table);
  return table;
}

void TQuorDDLTableManipulation::ApplyDefinitions(TQuorTable& table) {
  table.SetAutoIndexes(AutoIndexes);
  if (BlobCompression > 0) table.SetBLOBCompression(BlobCompressionValue());
  if (BlobBlockSize > 0) table.SetBLOBBlockSize(BlobBlockSize);
  for (const TQuorFieldDef& def : FieldDefs) {
    // The last argument is true only for NOT NULL; 1 and 2 are both passed as false.
    table.FieldDefs().Add(def.Name, def.DataType, def.Size, def.Nullable == 0);
  }
}

void TQuorDDLTableManipulation::AddPrimaryIndex(TQuorTable& table) {
  if (PrimaryKeyFields.empty()) return;
  std::string fields;
  for (const std::string& name : PrimaryKeyFields) {
    if (!fields.empty()) fields += ',';
    fields += name;
  }
  std::string name;
  // Draws another random name for as long as the table's index definitions already hold the one
  // just made.
  do {
    name = GetRandomName("PK_" + PrimaryKeyFields.front());
  } while (table.IndexDefs().IndexOf(name) >= 0);
  TIndexOptions options;
  options.Include(ixPrimary);
  table.IndexDefs().Add(name, fields, options);
  table.RestructureIndexDefs().Add(name, fields, options);
}

void TQuorDDLTableManipulation::ApplyLastAutoInc(TQuorTable& table) {
  const int32_t current = table.Active() ? table.GetLastAutoInc() : 0;
  // A table that is not active counts as having 0, so the default 0 returns here without opening
  // the table.
  if (LastAutoInc < 0 || LastAutoInc == current) return;
  table.Open();
  table.SetLastAutoInc(LastAutoInc + 1);
  table.Close();
}

// --- CREATE TABLE ------------------------------------------------------

void TQuorDDLCreateTable::Parse() {
  // The cursor stands on TABLE.
  if (!NextToken()) throw QTblException(1004);
  ParseTableName();
  ParseColumnDefinitions(true);
  CheckNoTokenLeft();
}

void TQuorDDLCreateTable::Execute(TQuorQuery& query, bool) {
  // The definitions are left out here and applied inside the try, so that an error in them is also
  // reported as 2014.
  std::unique_ptr<TQuorTable> table = CreateTableObject(query, false);
  // Stands before the try so that 2117 reaches the caller as it is instead of being wrapped in
  // 2014.
  if (table->Exists()) throw QTblException::Fmt(2117, {TableName});
  try {
    ApplyDefinitions(*table);
    AddPrimaryIndex(*table);
    table->CreateTable();
    ApplyLastAutoInc(*table);
  } catch (const std::exception& e) {
    throw QTblException::Fmt(2014, {std::string(e.what())});
  }
}

// --- DROP TABLE --------------------------------------------------------

void TQuorDDLDropTable::Parse() {
  if (!NextToken()) throw QTblException(2037);
  ParseTableName();
  CheckNoTokenLeft();
}

void TQuorDDLDropTable::Execute(TQuorQuery& query, bool) {
  std::unique_ptr<TQuorTable> table = CreateTableObject(query, false);
  try {
    // Deleting what is not there would report success for a typing error.
    if (!table->Exists()) throw Exception("Table '" + TableName + "' does not exist");
    table->DeleteTable();
  } catch (const std::exception& e) {
    throw QTblException::Fmt(2033, {std::string(e.what())});
  }
}

}  // namespace vl
