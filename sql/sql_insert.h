// INSERT INTO [MEMORY] table [PASSWORD "p"] [(columns)] VALUES (values):
// appends one record. Each value is converted to its field's type; an
// autoincrement value that is already a record id refuses the insert
// (2158). With a column list, the list and the values must be as many:
// a statement that names two columns and gives three values has no one
// meaning, so it is refused rather than filled by position.
//
// INSERT ... SELECT copies exactly the rows the SELECT shows (its WHERE,
// ORDER BY and TOP included), the SELECT's columns taken by position: into
// the fields of the column list when there is one (as many as the SELECT
// has columns, else the statement is refused), else into the table's first
// fields. The rows are read out in full before the first one is inserted,
// so inserting into the table being read does not feed itself. An
// autoincrement value that exists refuses the row with 2159.
//
// Ownership: owns its value expressions; the target table lives only
// during Execute.
// Thread use: none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/sql_command.h"

namespace vl {

class TQTblExpression;
class TQTblValue;
class TQuorSQLSelect;
class TQuorTable;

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
  std::unique_ptr<TQuorSQLSelect> Select;

 private:
  // A column list must name as many fields as there are values.
  void CheckColumnCount(size_t value_count) const;
  // The table field of each value's position.
  std::vector<int> TargetFields(TQuorTable& table, size_t value_count) const;
  // Runs the SELECT and copies out the rows it shows; frees the SELECT.
  std::vector<std::vector<TQTblValue>> StageSelectedRows(TQuorQuery& query);
  // Appends one record; an existing autoincrement value raises autoinc_code.
  static void InsertRow(TQuorTable& table, const std::vector<int>& targets,
                        std::vector<TQTblValue>& row, int32_t autoinc_code);
};

}  // namespace vl
