// The index statements: CREATE [UNIQUE] INDEX name ON [MEMORY] table
// (field [ASC | DESC] [CASE | NOCASE], ... [, PASSWORD 'pw']) and DROP INDEX
// [MEMORY] table.index [PASSWORD 'pw']. Each parses itself once from the
// word after CREATE or DROP and, in Execute, opens the table in the calling
// query's database and adds or deletes the index through the table
// component (engine/quor_table.h). Failures of the table component pass
// through unchanged.
//
// Ownership: each statement owns what it parsed; the table object that
// Execute makes lives only during Execute.
// Thread use: none.
#pragma once

#include <string>
#include <vector>

#include "sql/sql_command.h"

namespace vl {

class TQuorTable;

// One field of CREATE INDEX.
struct TQuorIndexField {
  std::string FieldName;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class TQuorDDLCreateIndex : public TQuorSQLCommand {
 public:
  using TQuorSQLCommand::TQuorSQLCommand;

  // From the current token (UNIQUE or INDEX) to the end of the statement.
  void Parse() override;
  void Execute(TQuorQuery& query, bool for_query) override;

  bool Unique = false;
  std::string IndexName;
  std::string TableName;
  std::string Password;
  std::vector<TQuorIndexField> IndexFields;

 private:
  // One item of the field list, at its first word; moves to the "," or ")"
  // that ends it.
  void ParseItem();
};

class TQuorDDLDropIndex : public TQuorSQLCommand {
 public:
  using TQuorSQLCommand::TQuorSQLCommand;

  // From the current token (INDEX) to the end of the statement.
  void Parse() override;
  void Execute(TQuorQuery& query, bool for_query) override;

  std::string TableName;
  std::string IndexName;
  std::string Password;
};

}  // namespace vl
