// INSERT INTO [MEMORY] table [PASSWORD "p"] [(columns)] VALUES (values):
// appends one record. Each value is converted to its field's type; an
// autoincrement value that is already a record id refuses the insert
// (2158). With a column list, the list and the values must be as many:
// a statement that names two columns and gives three values has no one
// meaning, so it is refused rather than filled by position.
//
// INSERT ... SELECT is parsed up to SELECT and refused (2078).
//
// Ownership: owns its value expressions; the target table lives only
// during Execute.
// Thread use: none.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/sql_command.h"

namespace vl {

class TQTblExpression;

class TQuorSQLInsert : public TQuorSQLCommand {
 public:
  explicit TQuorSQLInsert(TQuorLexer* lexer);
  ~TQuorSQLInsert() override;

  void Parse() override;
  void Execute(TQuorQuery& query, bool for_query) override;

  std::string TableName;
  std::string Password;
  std::vector<std::string> Columns;
  std::vector<std::unique_ptr<TQTblExpression>> Values;
};

}  // namespace vl
