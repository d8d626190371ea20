// ALTER TABLE [MEMORY] table ADD | DROP | MODIFY (items): changes a table's
// columns and options by restructuring it through the table component
// (engine/quor_table.h), which copies every row into a new table and swaps
// it in only when the copy is whole, so a failing ALTER leaves the table as
// it was.
//
// Items are those of the column definition list (sql/ddl_table.h), types
// optional, plus NEW PASSWORD 'pw'. ADD appends the defined columns, DROP
// removes the named ones (names that are no columns are ignored), MODIFY
// changes the type, size and NOT NULL of named columns (2048 for a name
// that is no column). Each drops the table's primary index; ADD and MODIFY
// add the one PRIMARY KEY gives. Options not given keep the table's own
// values, its password included unless NEW PASSWORD is given. A LASTAUTOINC
// below the largest record id in the table is refused: the next records
// would take ids that exist. Every failure is raised as 2047.
//
// Ownership and threads as for the other table statements.
#pragma once

#include <cstdint>
#include <string>

#include "sql/ddl_table.h"

namespace vl {

class TQuorDDLAlterTable : public TQuorDDLTableManipulation {
 public:
  using TQuorDDLTableManipulation::TQuorDDLTableManipulation;

  enum TAction : uint8_t { kAdd, kDrop, kModify };

  // From the current token (TABLE) through the closing ")"; what follows is
  // the script processor's to refuse.
  void Parse() override;
  void Execute(TQuorQuery& query, bool for_query) override;

  TAction Action = kAdd;
  std::string NewPassword;
  bool NewPasswordGiven = false;

 protected:
  bool ParseOwnItem() override;

 private:
  void ChangeColumns(TQuorTable& table);
  // The table's largest record id (0 when it has no rows); the table is
  // open.
  static uint32_t LargestRecordId(TQuorTable& table);
  void Alter(TQuorQuery& query);
};

// Removes the first index definition with ixPrimary from the table's index
// definitions and the first from its restructure index definitions.
void DropPrimaryIndex(TQuorTable& table);

}  // namespace vl
