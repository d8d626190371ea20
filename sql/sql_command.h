// TQuorSQLCommand: the base of every SQL statement class. A statement reads
// its tokens through the parser base, parses itself once (Parse, called by
// the script processor right after construction) and does its work when the
// processor calls Execute with the calling query component.
//
// Ownership: the lexer is borrowed and outlives the command (the script
// processor owns both).
// Thread use: none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/parser.h"

namespace vl {

class TQuorDataset;
class TQuorQuery;
struct TQTblFields;

class TQuorSQLCommand : public TQuorParser {
 public:
  explicit TQuorSQLCommand(TQuorLexer* lexer) : TQuorParser(lexer) {}

  // Runs the statement for query; for_query is set when the query opens on
  // the statement's result.
  virtual void Execute(TQuorQuery& query, bool for_query) = 0;
  // The table of rows the statement produced; null for statements that
  // produce none.
  virtual TQuorDataset* GetResultDataset() { return nullptr; }

  // The statement named its table with MEMORY.
  bool InMemory = false;

 protected:
  // One or more names (plain, quoted or bracketed) separated by commas,
  // from the token after the current one; the cursor ends on the token after
  // the last name. 1036 for a missing first name, 1035 for a missing later
  // one, 1034 for a comma followed by a token of another kind.
  void ParseNameList(std::vector<std::string>& list);
  // One or more field references separated by commas from the current
  // token: each must be a single field (else 1066); a comma followed by a
  // token that is not a name or reserved word raises 1046.
  void ParseFieldList(TQTblFields& fields);

  // Raises error_code "... at line %d" with the current token's line.
  [[noreturn]] void RaiseAtLine(int32_t error_code) const;
  // The current token is a plain, quoted or bracketed name.
  bool IsName() const {
    return IsType(tktString) || IsType(tktQuotedString) || IsType(tktBracketedString);
  }
  // The current token's value as a non-negative 32-bit integer; raises
  // error_code at the token when it is no integer or too large.
  int32_t TokenInteger(int32_t error_code) const;
};

}  // namespace vl
