/*
 * Opens one table for a query plan, describes its fields as plan columns and narrows it to a
 * select list. The constructor has to open the table first, because the columns are built from its
 * field definitions. SetSelectList then checks qualifiers and either leaves every field showing or
 * projects that same table, so both work on the one ResultTable.
 */
#include "sql/plan_single_table.h"

#include <string>
#include <utility>
#include <vector>

#include "base/tbl_exception.h"
#include "engine/database.h"
#include "engine/quor_table.h"
#include "engine/session.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace vl {

namespace {

// Changes just the ASCII letters, whatever the locale, so the bytes of UTF-8 characters pass
// through whole.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

TQuorAOTable::TQuorAOTable(const std::string& table_name, const std::string& password,
                           bool in_memory, const std::string& session_name,
                           const std::string& database_file_name,
                           const std::string& database_name, const std::string& alias)
    : TQuorAO(nullptr, nullptr, alias, table_name) {
  Materialized = true;
  IsBaseTable = true;
  TQuorTable& table = *ResultTable;
  try {
    table.SetSessionName(session_name);
    table.SetTableName(table_name);
    table.SetPassword(password);
    table.SetInMemory(in_memory);
    if (!database_name.empty()) {
      table.SetDatabaseName(database_name);
    } else if (!database_file_name.empty()) {
      table.SetDatabaseFileName(database_file_name);
    }
    // Has to come before Open. When the session finds no database for these names, or finds one
    // that is not in memory, the name set above gives way to "MEMORY".
    if (in_memory) {
      TQuorDatabase* database = table.GetSession().FindDatabase(database_name, database_file_name);
      if (database == nullptr || !database->DatabaseInMemory()) table.SetDatabaseName("MEMORY");
    }
    table.Open();
  } catch (const std::exception&) {
    throw QTblException::Fmt(4, {table_name, database_name, database_file_name,
                                 int64_t{in_memory ? 1 : 0}});
  }
  for (int i = 0; i < table.FieldDefs().Count(); ++i) {
    const TFieldDef& def = table.FieldDefs()[i];
    TQTblFieldLink column;
    column.Name = def.Name();
    column.DataType = def.DataType();
    column.Size = def.Size();
    column.Table = &table;
    column.FieldIndex = i;
    column.Hidden = true;
    Columns.push_back(std::move(column));
  }
}

void TQuorAOTable::SetSelectList(std::span<TQTblSelectListItem> items, bool distinct) {
  if (items.empty()) {
    TQuorAO::SetSelectList(items, distinct);
    return;
  }
  bool all_fields = false;
  for (const TQTblSelectListItem& item : items) {
    // For table orders with alias o, "O.id" and a plain "id" pass, while "x.id" raises 14.
    if (!item.TableName.empty() && !SameText(item.TableName, TableName) &&
        !SameText(item.TableName, Alias)) {
      throw QTblException::Fmt(14, {Upper(TableName), Upper(Alias), Upper(item.TableName)},
                               ResultTable->Name());
    }
    if (item.AllFields || item.FieldName == "*") {
      all_fields = true;
      break;
    }
  }
  if (all_fields) {
    // The table shows every field, whatever the other items say; DISTINCT
    // then compares whole rows.
    if (distinct) {
      // Joined with semicolons: fields ID and Name give "ID;Name".
      for (const TQTblFieldLink& column : Columns) {
        if (!DistinctFields.empty()) DistinctFields += ';';
        DistinctFields += column.Name;
      }
      ResultTable->SetDistinctFields(DistinctFields);
    }
    return;
  }
  std::vector<std::string> names;
  std::vector<std::string> aliases;
  // The lists run parallel: "id AS k" as first item puts id and k at index 0. They are filled
  // before the base class gets the items, since the span would let it change them.
  for (const TQTblSelectListItem& item : items) {
    names.push_back(item.FieldName);
    aliases.push_back(item.Alias);
  }
  TQuorAO::SetSelectList(items, distinct);
  ResultTable->SelectColumns(names, aliases, true);
}

}  // namespace vl
