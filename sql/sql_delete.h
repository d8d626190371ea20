// DELETE FROM [MEMORY] table [PASSWORD "p"] [WHERE condition]: read as the
// SELECT * of the same FROM and WHERE, it deletes the stored records that
// SELECT shows, each once, and reports how many in the query's
// RowsAffected (also when a deletion fails part-way).
//
// Ownership: owns its select (with its plan and result table) until freed.
// Thread use: none.
#pragma once

#include <memory>

#include "sql/sql_command.h"

namespace vl {

class TQuorSQLSelect;

class TQuorSQLDelete : public TQuorSQLCommand {
 public:
  explicit TQuorSQLDelete(TQuorLexer* lexer);
  ~TQuorSQLDelete() override;

  // From the current token (DELETE); the rest is the select's to read.
  void Parse() override;
  void Execute(TQuorQuery& query, bool for_query) override;

  std::unique_ptr<TQuorSQLSelect> Select;
};

}  // namespace vl
