// UPDATE [MEMORY] table [PASSWORD "p"] SET column = value, ... [WHERE
// condition]: read as SELECT column, ... FROM the table WHERE the
// condition, it changes the stored records that SELECT shows, each once.
// The values of a row are all computed from the row as it was before the
// statement changed anything, and converted to their fields' types.
//
// The query's RowsAffected counts the rows changed, also when a change
// fails part-way; an autoincrement value that is another record's id
// refuses the change with 2157 and sets RowsAffected to -1. Assigning a
// row its own id (SET id = id) is allowed.
//
// Ownership: owns its value expressions and its select.
// Thread use: none.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/sql_command.h"

namespace vl {

class TQTblExpression;
class TQuorSQLSelect;

class TQuorSQLUpdate : public TQuorSQLCommand {
 public:
  explicit TQuorSQLUpdate(TQuorLexer* lexer);
  ~TQuorSQLUpdate() override;

  // From the current token (UPDATE) to WHERE; the select reads the rest.
  void Parse() override;
  void Execute(TQuorQuery& query, bool for_query) override;

  std::string TableName;
  std::string Password;
  std::vector<std::string> Columns;
  std::vector<std::unique_ptr<TQTblExpression>> Values;
  std::unique_ptr<TQuorSQLSelect> Select;

 private:
  // Replaces the tokens before WHERE by the SELECT of the assigned columns.
  void RewriteAsSelect(const TToken& table, int32_t where_position);
};

}  // namespace vl
