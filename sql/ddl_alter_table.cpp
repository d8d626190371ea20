/*
 * Turns a parsed ALTER TABLE into edits of the table's restructure definitions and then one
 * restructure call. Parse picks the action and collects the items; Execute runs Alter, which opens
 * the table, edits the definitions, fills in the options not given, closes the table and
 * restructures it. Statement fields still at 0 count as not given and are overwritten with the
 * table's own values.
 */
#include "sql/ddl_alter_table.h"

#include <algorithm>
#include <exception>
#include <string>

#include "base/tbl_exception.h"
#include "base/tbl_value.h"
#include "engine/quor_table.h"
#include "platform/exception.h"
#include "platform/field_def.h"
#include "platform/index_def.h"
#include "sql/quor_query.h"
#include "sql/statement_keywords.h"

namespace vl {

void DropPrimaryIndex(TQuorTable& table) {
  const auto drop_first = [](TIndexDefs& defs) {
    for (int i = 0; i < defs.Count(); ++i) {
      if (defs[i].Options().Contains(ixPrimary)) {
        defs.Delete(i);
        // Stops at the first match, so the loop never goes on over a list that has just shifted.
        return;
      }
    }
  };
  drop_first(table.IndexDefs());
  drop_first(table.RestructureIndexDefs());
}

void TQuorDDLAlterTable::Parse() {
  const auto& kw = StatementKeywords();
  // The cursor stands on TABLE.
  if (!NextToken()) throw QTblException(2039);
  ParseTableName();
  if (!IsType(tktReservedWord)) RaiseAtToken(2041);
  if (IsWord(kw.Add)) {
    Action = kAdd;
  } else if (IsWord(kw.Drop)) {
    Action = kDrop;
  } else if (IsWord(kw.Modify)) {
    Action = kModify;
  } else {
    RaiseAtToken(2040);
  }
  if (!NextToken()) RaiseAtLine(2042);
  ParseColumnDefinitions(false);
}

// NEW PASSWORD 'pw' (the item's first word is the current token).
bool TQuorDDLAlterTable::ParseOwnItem() {
  const auto& kw = StatementKeywords();
  // Returns false with the cursor unmoved, so the word can still be tried as something else.
  if (!IsWord(kw.New)) return false;
  ExpectNextToken({tktReservedWord}, 2016, true);
  if (!IsWord(kw.Password)) RaiseAtToken(2016);
  ExpectNextToken({tktQuotedString}, 2016, true);
  NewPassword = CurrentToken.Text;
  NewPasswordGiven = true;
  // Leaves the cursor on the comma or closing parenthesis that ends the item.
  ExpectNextToken({tktComma, tktRightParenthesis}, 2017, true);
  return true;
}

void TQuorDDLAlterTable::ChangeColumns(TQuorTable& table) {
  TFieldDefs& fields = table.RestructureFieldDefs();
  switch (Action) {
    case kAdd:
      for (const TQuorFieldDef& def : FieldDefs) {
        // A column without a type cannot be made (a name taken twice is
        // refused by the definitions themselves).
        if (def.DataType == ftUnknown) throw Exception("Field '" + def.Name + "' needs a type");
        fields.Add(def.Name, def.DataType, def.Size, def.Nullable == 0);
      }
      // The old primary index goes first, so that it does not remain beside a newly defined one.
      DropPrimaryIndex(table);
      AddPrimaryIndex(table);
      break;
    case kDrop:
      for (const TQuorFieldDef& def : FieldDefs) {
        // Looked up afresh for each name, because every deletion shifts the later positions.
        const int index = fields.IndexOf(def.Name);
        if (index >= 0) fields.Delete(index);
      }
      DropPrimaryIndex(table);
      break;
    case kModify:
      for (const TQuorFieldDef& def : FieldDefs) {
        TFieldDef* field = fields.FindDef(def.Name);
        if (field == nullptr) throw QTblException::Fmt(2048, {def.Name});
        if (def.DataType != ftUnknown) {
          field->SetDataType(def.DataType);
          field->SetSize(def.Size);
        }
        // Nullable is 0 for NOT NULL and 2 when the item leaves it unstated, which keeps the
        // column's present setting.
        if (def.Nullable != 2) field->SetRequired(def.Nullable == 0);
      }
      DropPrimaryIndex(table);
      AddPrimaryIndex(table);
      break;
  }
}

uint32_t TQuorDDLAlterTable::LargestRecordId(TQuorTable& table) {
  uint32_t largest = 0;
  TQTblValue id;
  for (table.First(); !table.Eof(); table.Next()) {
    // Field number -1 stands for the record id here.
    table.GetFieldValue(id, -1, false);
    if (!id.IsNull()) largest = std::max(largest, static_cast<uint32_t>(ValueGetInteger(id)));
  }
  return largest;
}

void TQuorDDLAlterTable::Alter(TQuorQuery& query) {
  std::unique_ptr<TQuorTable> table = CreateTableObject(query, false);
  table->Open();
  ChangeColumns(*table);
  if (LastAutoInc == 0) {
    // The scan over all rows runs only when a value was given. With a largest id of 8, 7 is
    // refused and 8 passes.
    LastAutoInc = table->GetLastAutoInc();
  } else if (const uint32_t largest = LargestRecordId(*table);
             static_cast<uint32_t>(LastAutoInc) < largest) {
    // The next records would take ids that exist.
    throw Exception("LASTAUTOINC " + std::to_string(LastAutoInc) +
                    " is below the largest record id " + std::to_string(largest));
  }
  if (BlobBlockSize == 0) BlobBlockSize = table->BLOBBlockSize();
  const uint8_t compression =
      BlobCompression > 0 ? BlobCompressionValue() : table->BLOBCompression();
  // Without NEW PASSWORD the current one is passed on; an empty password restructures the table
  // unencrypted.
  if (!NewPasswordGiven) NewPassword = Password;
  // The table's own options and record ids have been read by now, while it was open.
  table->Close();
  table->SetAutoIndexes(AutoIndexes);
  table->RestructureTable(!NewPassword.empty(), NewPassword, BlobBlockSize, compression);
  if (LastAutoInc != 0) ApplyLastAutoInc(*table);
}

void TQuorDDLAlterTable::Execute(TQuorQuery& query, bool) {
  try {
    Alter(query);
  } catch (const std::exception& e) {
    // Errors raised inside Alter, 2048 included, survive only as message text within 2047.
    throw QTblException::Fmt(2047, {std::string(e.what())});
  }
}

}  // namespace vl
