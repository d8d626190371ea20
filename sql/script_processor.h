// TSQLScriptProcessor: the SQL engine's entry point for the query component.
// It splits the script into statements (the lexer does, at ";"), makes one
// command object per statement from its first words, parses them all
// before anything runs, runs them in order for the calling query, and hands
// back the result table and plan of the last statement.
//
// Ownership: owns the lexer and the commands; a command that has run is
// freed at once, before its commit, except a last one that is a query
// (its result table is the query's).
// Thread use: none.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sql/lexer.h"
#include "sql/sql_command.h"

namespace vl {

class TQuorAO;
class TQuorDataset;
class TQuorQuery;
class TParamSource;

class TSQLScriptProcessor {
 public:
  // Parses every statement of sql; raises the first parse error (1001 for a
  // script without statements).
  explicit TSQLScriptProcessor(std::string_view sql, const TParamSource* params = nullptr);
  ~TSQLScriptProcessor();
  TSQLScriptProcessor(const TSQLScriptProcessor&) = delete;
  TSQLScriptProcessor& operator=(const TSQLScriptProcessor&) = delete;

  // Runs every statement in order; a failure stops the script (earlier
  // statements keep their effect).
  void Execute(TQuorQuery& query);
  // The last statement's result table; null when it produces none.
  TQuorDataset* GetResultDataset();
  // The last statement's plan; 1068 when the last statement is no query
  // expression.
  TQuorAO* GetCursor();

  int32_t CommandCount() const { return static_cast<int32_t>(Commands.size()); }
  // Whether the last statement is a query expression (it has a plan).
  bool LastIsQuery() const { return last_is_query_; }

 private:
  std::unique_ptr<TQuorSQLCommand> MakeCommand(bool& is_query);

  TQuorLexer Lexer;
  std::vector<std::unique_ptr<TQuorSQLCommand>> Commands;
  bool last_is_query_ = false;
};

}  // namespace vl
