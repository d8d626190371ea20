// The table statements: CREATE TABLE and DROP TABLE, on the shared base that
// reads table names, column definitions and table options. The column
// definition list is one reusable piece: CREATE TABLE reads it with types
// required, ALTER TABLE will read it with types optional.
//
// Ownership: each statement owns what it parsed; the table object that
// Execute makes lives only during Execute.
// Thread use: none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/field_type.h"
#include "sql/sql_command.h"

namespace vl {

class TQuorTable;

// A table object for `table_name` in query's database and session, in
// memory when `in_memory` or the query is, encrypted with `password` when
// one is given.
std::unique_ptr<TQuorTable> CreateStatementTable(TQuorQuery& query, const std::string& table_name,
                                                 bool in_memory, const std::string& password);

// One column of a column definition list.
struct TQuorFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;  // ftUnknown: none given
  int32_t Size = 0;
  uint8_t Nullable = 2;  // 0 NOT NULL, 1 NULL, 2 unchanged
};

class TQuorDDLTableManipulation : public TQuorSQLCommand {
 public:
  using TQuorSQLCommand::TQuorSQLCommand;

  std::string Password;
  int32_t BlobBlockSize = 0;  // 0: not given
  int32_t BlobCompression = 0;  // 0: not given, else 1 + the level
  int32_t LastAutoInc = 0;  // 0: not given
  std::string TableName;
  std::vector<TQuorFieldDef> FieldDefs;
  std::vector<std::string> PrimaryKeyFields;
  bool AutoIndexes = false;

 protected:
  // The table name at the current token (2003; MEMORY first sets InMemory,
  // 2152 when no name follows); moves past it.
  void ParseTableName();
  // "(" items ")" from the current token; moves past ")". Without
  // types_required a column's type is optional (ALTER TABLE) and the NEW
  // PASSWORD item is accepted.
  void ParseColumnDefinitions(bool types_required);
  // Any token left raises 2015.
  void CheckNoTokenLeft();

  // A table object for the statement's table in query's database, with
  // the options and column definitions when with_definitions is set.
  std::unique_ptr<TQuorTable> CreateTableObject(TQuorQuery& query, bool with_definitions);
  // The table options and column definitions, onto a table object.
  void ApplyDefinitions(TQuorTable& table);
  // The level value of the BLOBCOMPRESSIONLEVEL option (BlobCompression
  // given).
  uint8_t BlobCompressionValue() const;
  // An item of the column definition list that a statement reads itself,
  // at its first word: true when it read it through the "," or ")" after
  // it. The base reads none.
  virtual bool ParseOwnItem() { return false; }
  void AddPrimaryIndex(TQuorTable& table);
  void ApplyLastAutoInc(TQuorTable& table);

 private:
  void ParseColumn(bool types_required);
  void ParseTypeName(TQuorFieldDef& def);
  // After an option's value: the next token must be "," or ")".
  void ExpectItemEnd(int32_t error_code);
};

class TQuorDDLCreateTable : public TQuorDDLTableManipulation {
 public:
  using TQuorDDLTableManipulation::TQuorDDLTableManipulation;
  void Parse() override;
  // 2117 when the table exists; failures of creating it become 2014.
  void Execute(TQuorQuery& query, bool for_query) override;
};

class TQuorDDLDropTable : public TQuorDDLTableManipulation {
 public:
  using TQuorDDLTableManipulation::TQuorDDLTableManipulation;
  void Parse() override;
  // Failures of deleting the table become 2033.
  void Execute(TQuorQuery& query, bool for_query) override;
};

}  // namespace vl
